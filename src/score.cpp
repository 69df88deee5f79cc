#include "score.h"

#include <cstddef>
#include <cstdint>

namespace tovi {

namespace {

// Bounds of the rank windows are 32-bit sums that wrap on overflow.
inline int wrapping_add(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int wrapping_sub(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

int neighbourhood_size(int nitem, double fraction) {
    const double product = static_cast<double>(nitem) * fraction;
    // -2^63 is exact in double; every double in [-2^63, 2^63) truncates into range.
    constexpr double limit = 9223372036854775808.0;
    const std::int64_t wide = (product >= -limit && product < limit) ? static_cast<std::int64_t>(product)
                                                                     : INT64_MIN;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank,
                const int *yrank, double *score) {
    for (int k = 0; k < nfrac; ++k) {
        const int t = neighbourhood_size(nitem, frac[k]);
        const int near_last = wrapping_add(t, 1);
        const int far_first = wrapping_add(wrapping_sub(nitem, t), 1);
        double &cell = score[static_cast<std::size_t>(j) + static_cast<std::size_t>(k) * nitem];
        int selected = 0;
        for (int i = 0; i < nitem; ++i) {
            const int a = xrank[i];
            const int b = yrank[i];
            const bool near = (2 <= a && a <= near_last) || (2 <= b && b <= near_last);
            const bool far = a >= far_first || b >= far_first;
            const bool chosen = nbhd == 1 ? near : nbhd == 2 ? far : nbhd == 3 ? (near || far) : false;
            if (!chosen) continue;
            cell = cell + static_cast<double>(a > b ? a - b : b - a);
            ++selected;
        }
        cell = cell / static_cast<double>(selected);
    }
}

}  // namespace tovi
