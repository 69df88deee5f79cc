// The per-item loop. Nothing computed for one item is carried to the next:
// every item's rows are cleared, filled, ranked and scored afresh.
#include <vector>

#include "call.h"
#include "complete_measures.h"
#include "dissimilarity.h"
#include "item_rows.h"
#include "ranking.h"
#include "score.h"

namespace tovi {

void score_items(const Call &call, int first, int last, double *score) {
    const int n = call.nitem;
    ItemRows xrows = copy_item_rows(call.xmat, n, call.xdim);
    ItemRows yrows = copy_item_rows(call.ymat, n, call.ydim);
    if (standardizes(call.metric, call.complete)) standardize_items(xrows, yrows, n);
    const Measure measure = choose_measure(call.metric, call.complete);

    std::vector<double> xdiss(n), ydiss(n);
    std::vector<int> xrank(n), yrank(n), index(n);
    for (int j = first; j < last; ++j) {
        fill_dissimilarities(measure, xrows, n, j, xdiss.data());
        fill_dissimilarities(measure, yrows, n, j, ydiss.data());
        rank_values(n, xdiss.data(), index.data(), xrank.data());
        rank_values(n, ydiss.data(), index.data(), yrank.data());
        if (call.nfrac > 0) score_item(n, j, call.nfrac, call.frac, call.nbhd, xrank.data(), yrank.data(), score);
    }
}

}  // namespace tovi
