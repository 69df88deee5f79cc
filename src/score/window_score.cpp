#include "score/window_score.h"

#include <cstddef>
#include <cstdint>

#include "score/score.h"

namespace tovi {

namespace {
int wrapping_add(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
int wrapping_sub(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
}  // namespace

void score_window_items(int nitem, int nfrac, const double *frac, int nbhd, const std::vector<WindowItem> &items,
                        double *cells, std::size_t cell_stride) {
    for (int k = 0; k < nfrac; ++k) {
        const int t = neighbourhood_size(nitem, frac[k]);
        const int near_last = wrapping_add(t, 1);
        const int far_first = wrapping_add(wrapping_sub(nitem, t), 1);
        double &cell = cells[static_cast<std::size_t>(k) * cell_stride];
        int count = 0;
        for (const WindowItem &it : items) {
            const int a = it.xrank, b = it.yrank;
            const bool near = (2 <= a && a <= near_last) || (2 <= b && b <= near_last);
            const bool far = a >= far_first || b >= far_first;
            const bool chosen = nbhd == 1 ? near : nbhd == 2 ? far : nbhd == 3 ? (near || far) : false;
            if (!chosen) continue;
            cell = cell + static_cast<double>(a > b ? a - b : b - a);
            ++count;
        }
        cell = cell / static_cast<double>(count);
    }
}

}  // namespace tovi
