/*
 * Turns an item's two rows into its score cells by one of two routes: a selection that ranks just
 * the items inside the fractions' windows, or a full ranking of both rows. The constructor fixes
 * whether selection is tried at all, and a pair that it refuses falls back to the full ranking. A
 * pass goes by blocks or row by row, and with selection on it ends by telling tiles_ how many
 * items were refused.
 */
#include "score/score_worker.h"

#include "score/score.h"
#include "score/window_score.h"

namespace tovi {

// Members are initialised in the order the header declares them, and this list relies on it:
// select_ reads windows_, and window_work_ takes its size from select_, zero when selection is
// off.
ScoreWorker::ScoreWorker(int nitem, const double *frac, int nfrac, int nbhd, double *score, std::size_t nrow,
                         bool by_slot, const Routes &routes)
    : ItemWorker(routes),
      nitem_(nitem),
      frac_(frac),
      nfrac_(nfrac),
      nbhd_(nbhd),
      score_(score),
      nrow_(nrow),
      by_slot_(by_slot),
      window_sums_(window_sums_for(routes.isa)),
      windows_(widest_windows(nitem, nfrac, frac, nbhd)),
      select_(nfrac > 0 && windows_are_small(nitem, windows_, routes)),
      window_work_(select_ ? nitem : 0, select_ ? windows_ : WindowSizes{}, routes.isa),
      tiles_(nitem, windows_, routes) {}

// Cells lie column by column: with nrow_ = 3, row 1 finds its third fraction at score_[1 + 2 * 3].
void ScoreWorker::score_by_selection(int slot, int item, const WindowWork &work) {
    const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
    score_window_items(nitem_, nfrac_, frac_, nbhd_, work.items, score_ + row, nrow_);
}

void ScoreWorker::item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) {
    // The selection only reads the rows, so a refused pair is ranked from
    // the rows as they were filled.
    if (select_ && window_ranks(nitem_, xrow, yrow, windows_, window_work_)) {
        score_by_selection(slot, item, window_work_);
        return;
    }
    if (select_) ++refused_;
    rank_in_full(slot, item, xrow, yrow, ranker);
}

void ScoreWorker::rank_in_full(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) {
    // Without fractions score may be null: no cell is addressed then (and
    // the selection is off).
    if (xrank_.empty()) {
        xrank_.resize(static_cast<std::size_t>(nitem_));
        yrank_.resize(static_cast<std::size_t>(nitem_));
    }
    ranker.rank(xrow, xrank_.data());
    ranker.rank(yrow, yrank_.data());
    if (nfrac_ <= 0) return;
    const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
    score_cells(nitem_, nfrac_, frac_, nbhd_, xrank_.data(), yrank_.data(), score_ + row, nrow_, window_sums_);
}

void ScoreWorker::item_against(int slot, int item, ReferenceSide &x, double *yrow, RowRanker &ranker) {
    if (select_ && window_ranks_against(nitem_, x, yrow, windows_, window_work_)) {
        const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
        score_window_items(nitem_, nfrac_, frac_, nbhd_, window_work_.items, score_ + row, nrow_);
        return;
    }
    // In full, as rank_in_full, the reference's ranks from the side.
    const int *xrank = x.ranks(ranker);
    // Tested by itself because xrank_ stays unsized on this path; rank_in_full tests xrank_ and
    // then sizes both, so the two paths can alternate.
    if (yrank_.empty()) yrank_.resize(static_cast<std::size_t>(nitem_));
    ranker.rank(yrow, yrank_.data());
    if (nfrac_ <= 0) return;
    const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
    score_cells(nitem_, nfrac_, frac_, nbhd_, xrank, yrank_.data(), score_ + row, nrow_, window_sums_);
}

int ScoreWorker::pass_items(const Representation &x, const Representation &y) const {
    return select_ ? tiles_.pass_items(x, y) : items_per_pass;
}

void ScoreWorker::pass(const Representation &x, const Representation &y, int slot0, const int *items, int count,
                       PassRows &rows, long long *done) {
    // Must restart at zero for each pass, as the total handed to tiles_ stands beside this pass's
    // count.
    refused_ = 0;
    if (!select_ || !tiles_.by_blocks(x, y)) {
        ItemWorker::pass(x, y, slot0, items, count, rows, done);
        if (select_) tiles_.passed(false, count, refused_);
        return;
    }
    BlockSelection &blocks = tiles_.blocks();
    blocks.scan_pass(x, y, items, count);
    for (int k = 0; k < count; ++k) {
        // Needs scan_pass first; blocks.work() is read only after item k has been accepted.
        if (blocks.window_items(k)) {
            score_by_selection(slot0 + k, items[k], blocks.work());
        } else {
            // Its whole rows, made again for it alone.
            ++refused_;
            double *xrow = nullptr, *yrow = nullptr;
            tiles_.rows_alone(x, y, items[k], xrow, yrow);
            rank_in_full(slot0 + k, items[k], xrow, yrow, rows.ranker());
        }
        count_item_done(done);
    }
    tiles_.passed(true, count, refused_);
}

}  // namespace tovi
