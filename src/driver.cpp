// The per-item loop. Nothing computed for one item is carried to the next:
// every item's rows are filled, ranked and scored afresh. Items are taken a
// few at a time so that one pass over the other items' coordinates serves
// several dissimilarity rows; each row is still its own item's alone.
#include <algorithm>
#include <vector>

#include "call.h"
#include "columns.h"
#include "dissimilarity.h"
#include "fast_ranking.h"
#include "kernels.h"
#include "ranking/window_ranks.h"
#include "score.h"
#include "score/window_score.h"

namespace tovi {

namespace {
// Eight rows per representation are 320 KB at n = 5000: with the rows of
// both representations they stay nearer the core than sixteen, and a pass
// still serves eight rows per read of the columns.
constexpr int items_per_pass = 8;
}

void score_items(const Call &call, int first, int last, double *score) {
    const int n = call.nitem;
    const bool standardize = standardizes(call.metric, call.complete);
    const Measure measure = choose_measure(call.metric, call.complete);
    const bool mark_missing = call.complete == 0;
    const Columns xcols = copy_columns(call.xmat, n, call.xdim, standardize, mark_missing);
    const Columns ycols = copy_columns(call.ymat, n, call.ydim, standardize, mark_missing);
    const FillRows fill = fill_rows_for(forced_isa());

    const std::size_t stride = xcols.stride;
    std::vector<double> xdiss(items_per_pass * stride), ydiss(items_per_pass * stride);
    std::vector<int> xrank(n), yrank(n);
    RankWork work(n);
    // Small windows are ranked by selection, rows that it refuses in full.
    const WindowSizes windows = widest_windows(n, call.nfrac, call.frac, call.nbhd);
    const bool select = call.nfrac > 0 && windows_are_small(n, windows);
    WindowWork window_work(select ? n : 0, select ? windows : WindowSizes{});
    for (int j0 = first; j0 < last; j0 += items_per_pass) {
        const int jn = std::min(items_per_pass, last - j0);
        fill(measure, xcols, j0, jn, xdiss.data(), stride);
        fill(measure, ycols, j0, jn, ydiss.data(), stride);
        for (int jj = 0; jj < jn; ++jj) {
            const double *xrow = xdiss.data() + jj * stride, *yrow = ydiss.data() + jj * stride;
            if (select && window_ranks(n, xrow, yrow, windows, window_work)) {
                score_window_items(n, j0 + jj, call.nfrac, call.frac, call.nbhd, window_work.items, score);
                continue;
            }
            rank_row(n, xdiss.data() + jj * stride, work, xrank.data());
            rank_row(n, ydiss.data() + jj * stride, work, yrank.data());
            if (call.nfrac > 0)
                score_item(n, j0 + jj, call.nfrac, call.frac, call.nbhd, xrank.data(), yrank.data(), score);
        }
    }
}

}  // namespace tovi
