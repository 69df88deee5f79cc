#include "score/window_score.h"

#include <cstddef>

#include "score/score.h"
#include "score/window_bounds.h"

namespace tovi {

void score_window_items(int nitem, int nfrac, const double *frac, int nbhd, const std::vector<WindowItem> &items,
                        double *cells, std::size_t cell_stride) {
    for (int k = 0; k < nfrac; ++k) {
        CellSum sum(cells[static_cast<std::size_t>(k) * cell_stride], nbhd,
                    window_bounds(nitem, neighbourhood_size(nitem, frac[k])));
        for (const WindowItem &it : items) sum.add(it.xrank, it.yrank);
        sum.finish();
    }
}

}  // namespace tovi
