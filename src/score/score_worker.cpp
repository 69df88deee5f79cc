#include "score/score_worker.h"

#include <algorithm>

#include "score/score.h"
#include "score/window_score.h"

namespace tovi {

namespace {
// Passes in a row on whole rows after which the blocks' rows are released.
constexpr int whole_passes_to_release = 8;
}  // namespace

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
      window_work_(select_ ? nitem : 0, select_ ? windows_ : WindowSizes{}, routes.isa) {}

void ScoreWorker::score_by_selection(int slot, int item) {
    const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
    const WindowWork &work = blocks_ ? blocks_->work() : window_work_;
    score_window_items(nitem_, nfrac_, frac_, nbhd_, work.items, score_ + row, nrow_);
}

void ScoreWorker::item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) {
    // The selection only reads the rows, so a refused pair is ranked from
    // the rows as they were filled.
    if (select_ && window_ranks(nitem_, xrow, yrow, windows_, window_work_)) {
        const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
        score_window_items(nitem_, nfrac_, frac_, nbhd_, window_work_.items, score_ + row, nrow_);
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

int ScoreWorker::pass_items(const Representation &x, const Representation &y) const {
    return select_ && BlockSelection::serves(x, y, routes()) ? items_per_tile : items_per_pass;
}

void ScoreWorker::pass(const Representation &x, const Representation &y, int slot0, const int *items, int count,
                       PassRows &rows, long long *done) {
    refused_ = 0;
    if (!select_ || whole_rows_ || !BlockSelection::serves(x, y, routes())) {
        ItemWorker::pass(x, y, slot0, items, count, rows, done);
        // Whole rows again while they serve refused items; after a run of
        // such passes the data are taken to be full of ties, and the blocks'
        // memory is given back.
        whole_rows_ = refused_ > 0;
        whole_passes_ = whole_rows_ ? whole_passes_ + 1 : 0;
        if (whole_passes_ >= whole_passes_to_release) blocks_.reset();
        return;
    }
    if (!blocks_) blocks_ = std::make_unique<BlockSelection>(nitem_, windows_, routes());
    blocks_->scan_pass(x, y, items, count);
    for (int k = 0; k < count; ++k) {
        if (blocks_->window_items(k)) {
            score_by_selection(slot0 + k, items[k]);
        } else {
            // Its whole rows, made again for it alone.
            ++refused_;
            if (xone_.empty()) {
                xone_.resize(x.row_stride());
                yone_.resize(y.row_stride());
            }
            x.fill(&items[k], 1, xone_.data(), x.row_stride());
            y.fill(&items[k], 1, yone_.data(), y.row_stride());
            rank_in_full(slot0 + k, items[k], xone_.data(), yone_.data(), rows.ranker());
        }
        count_item_done(done);
    }
    // More than one refusal in a pass's worth of whole rows: the data have
    // ties or NaN that the route cannot pass, and whole rows serve them
    // better.
    whole_rows_ = refused_ * items_per_pass > std::max(count, items_per_pass);
}

}  // namespace tovi
