// The neighbourhood score of one item from its window items alone.
#pragma once

#include <cstddef>
#include <vector>

#include "ranking/window_ranks.h"

namespace tovi {

// score_cells' result for an item, given in items (ascending by item) every
// item that sits in a window of either representation for some fraction,
// with both its ranks: the items left out are selected by no fraction, so
// they add nothing and count for nothing. Each cell takes its additions one
// by one in item order, which is score_cells' order; where score_cells sums
// integers instead, its partial sums are exact, and so are these.
// The item's cells are at cell[k * cell_stride], k = 0 .. nfrac-1.
void score_window_items(int nitem, int nfrac, const double *frac, int nbhd, const std::vector<WindowItem> &items,
                        double *cell, std::size_t cell_stride);

}  // namespace tovi
