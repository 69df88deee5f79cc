/*
 * Scores an item from its window items alone, one fraction at a time, rebuilding each fraction's
 * bounds and adding through the step that the full rows use.
 */
#include "score/window_score.h"

#include <cstddef>

#include "score/cell_sum.h"
#include "score/score.h"

namespace tovi {

void score_window_items(int nitem, int nfrac, const double *frac, int nbhd, const std::vector<WindowItem> &items,
                        double *cells, std::size_t cell_stride) {
    for (int k = 0; k < nfrac; ++k) {
        const WindowBounds w = window_bounds(nitem, neighbourhood_size(nitem, frac[k]));
        double &cell = cells[static_cast<std::size_t>(k) * cell_stride];
        int count = 0;
        for (const WindowItem &it : items) add_if_selected(cell, count, nbhd, w, it.xrank, it.yrank);
        // With nothing selected count is 0, so a zero cell becomes NaN.
        cell = cell / static_cast<double>(count);
    }
}

}  // namespace tovi
