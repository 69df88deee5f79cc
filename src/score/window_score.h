// The neighbourhood score of one item from its window items alone.
#pragma once

#include "ranking/window_ranks.h"

namespace tovi {

// score_item's result for item j, given in items (ascending by item) every
// item that sits in a window of either representation for some fraction,
// with both its ranks: the items left out are selected by no fraction, so
// they add nothing and count for nothing. Each cell takes its additions one
// by one in item order, which is score_item's order; where score_item sums
// integers instead, its partial sums are exact, and so are these.
void score_window_items(int nitem, int j, int nfrac, const double *frac, int nbhd, const std::vector<WindowItem> &items,
                        double *score);

}  // namespace tovi
