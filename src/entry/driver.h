// The per-item driver that both entries call: the arguments of one call,
// with every int read once at entry, and the loop over the items.
#pragma once

#include "ranking/routes.h"

namespace tovi {

struct Call {
    const double *xmat;
    const double *ymat;
    int nitem;
    int xdim;
    int ydim;
    const double *frac;
    int nfrac;
    int metric;
    int nbhd;
    int complete;
};

// Items first .. last-1 (0 <= first <= last <= nitem) accumulate into their
// rows of score. Each item's result depends only on the two matrices, so any
// split of the items gives the same bits, and so does every choice of
// routes (the entries take the defaults). Throws std::bad_alloc when
// working memory cannot be obtained.
void score_items(const Call &call, int first, int last, double *score, const Routes &routes);

}  // namespace tovi
