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

namespace {

// Sum and number of |a - b| over the selected items, in 32-bit unsigned
// integers: with at most 2^16 items the sum stays below 2^32.
inline constexpr int integer_sum_max_items = 1 << 16;

template <int nbhd>
void selected_sum(int nitem, int near_last, int far_first, const int *xrank, const int *yrank, std::int64_t &sum,
                  int &selected) {
    std::uint32_t s = 0, m = 0;
    for (int i = 0; i < nitem; ++i) {
        const int a = xrank[i];
        const int b = yrank[i];
        const bool near = ((2 <= a) & (a <= near_last)) | ((2 <= b) & (b <= near_last));
        const bool far = (a >= far_first) | (b >= far_first);
        const bool chosen = nbhd == 1 ? near : nbhd == 2 ? far : (near | far);
        const std::uint32_t diff = static_cast<std::uint32_t>(a > b ? a - b : b - a);
        s += chosen ? diff : 0u;
        m += chosen ? 1u : 0u;
    }
    sum = s;
    selected = static_cast<int>(m);
}

}  // namespace

void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank,
                const int *yrank, double *score) {
    for (int k = 0; k < nfrac; ++k) {
        const int t = neighbourhood_size(nitem, frac[k]);
        const int near_last = wrapping_add(t, 1);
        const int far_first = wrapping_add(wrapping_sub(nitem, t), 1);
        double &cell = score[static_cast<std::size_t>(j) + static_cast<std::size_t>(k) * nitem];
        // From a zero cell every partial sum is an integer below 2^53, so
        // each addition is exact and the integer total is the sum the
        // item-by-item additions give. A cell holding anything else takes
        // the additions one by one.
        if (cell == 0.0 && nbhd >= 1 && nbhd <= 3 && nitem <= integer_sum_max_items) {
            std::int64_t sum = 0;
            int selected = 0;
            if (nbhd == 1) selected_sum<1>(nitem, near_last, far_first, xrank, yrank, sum, selected);
            if (nbhd == 2) selected_sum<2>(nitem, near_last, far_first, xrank, yrank, sum, selected);
            if (nbhd == 3) selected_sum<3>(nitem, near_last, far_first, xrank, yrank, sum, selected);
            if (selected > 0) cell = static_cast<double>(sum);
            cell = cell / static_cast<double>(selected);
            continue;
        }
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
