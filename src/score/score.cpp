#include "score/score.h"

#include <cstddef>
#include <cstdint>

#include "score/cell_sum.h"
#include "score/window_sums.h"

namespace tovi {

namespace {
// The integer sums serve rows of at most this many items.
inline constexpr int integer_sum_max_items = 1 << 16;
}  // namespace

void score_cells(int nitem, int nfrac, const double *frac, int nbhd, const int *xrank, const int *yrank,
                 double *item_cells, std::size_t cell_stride, WindowSums window_sums) {
    constexpr int group = window_group;
    for (int k0 = 0; k0 < nfrac; k0 += group) {
        // The group's bounds; a short last group repeats its last fraction.
        int near_last[group], far_first[group];
        double *cells[group];
        bool integer[group];
        bool any_integer = false;
        for (int g = 0; g < group; ++g) {
            const int k = k0 + g < nfrac ? k0 + g : nfrac - 1;
            const WindowBounds w = window_bounds(nitem, neighbourhood_size(nitem, frac[k]));
            near_last[g] = w.near_last;
            far_first[g] = w.far_first;
            cells[g] = item_cells + static_cast<std::size_t>(k) * cell_stride;
            // From a zero cell every partial sum is an integer below 2^53, so
            // each addition is exact and the integer total is the sum the
            // item-by-item additions give. A cell holding anything else takes
            // the additions one by one.
            integer[g] = k0 + g < nfrac && *cells[g] == 0.0 && nbhd >= 1 && nbhd <= 3 && nitem <= integer_sum_max_items;
            any_integer |= integer[g];
        }
        std::int64_t sum[group] = {};
        int selected[group] = {};
        if (any_integer) window_sums(nbhd, nitem, near_last, far_first, xrank, yrank, sum, selected);
        for (int g = 0; g < group && k0 + g < nfrac; ++g) {
            double &cell = *cells[g];
            if (integer[g]) {
                if (selected[g] > 0) cell = static_cast<double>(sum[g]);
                cell = cell / static_cast<double>(selected[g]);
                continue;
            }
            const WindowBounds w{near_last[g], far_first[g]};
            int count = 0;
            for (int i = 0; i < nitem; ++i) add_if_selected(cell, count, nbhd, w, xrank[i], yrank[i]);
            cell = cell / static_cast<double>(count);
        }
    }
}

}  // namespace tovi
