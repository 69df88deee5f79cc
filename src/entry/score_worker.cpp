#include "entry/score_worker.h"

#include "score/score.h"
#include "score/window_score.h"

namespace tovi {

ScoreWorker::ScoreWorker(int nitem, const double *frac, int nfrac, int nbhd, double *score, std::size_t nrow,
                         bool by_slot)
    : nitem_(nitem),
      frac_(frac),
      nfrac_(nfrac),
      nbhd_(nbhd),
      score_(score),
      nrow_(nrow),
      by_slot_(by_slot),
      window_sums_(window_sums_for(forced_isa())),
      windows_(widest_windows(nitem, nfrac, frac, nbhd)),
      select_(nfrac > 0 && windows_are_small(nitem, windows_)),
      window_work_(select_ ? nitem : 0, select_ ? windows_ : WindowSizes{}),
      xrank_(static_cast<std::size_t>(nitem)),
      yrank_(static_cast<std::size_t>(nitem)) {}

void ScoreWorker::item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) {
    // Without fractions score may be null: no cell is addressed then (and
    // the selection is off).
    const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
    // The selection only reads the rows, so a refused pair is ranked from
    // the rows as they were filled.
    if (select_ && window_ranks(nitem_, xrow, yrow, windows_, window_work_)) {
        score_window_items(nitem_, nfrac_, frac_, nbhd_, window_work_.items, score_ + row, nrow_);
        return;
    }
    ranker.rank(xrow, xrank_.data());
    ranker.rank(yrow, yrank_.data());
    if (nfrac_ <= 0) return;
    double *const cells = score_ + row;
    score_cells(nitem_, nfrac_, frac_, nbhd_, xrank_.data(), yrank_.data(), cells, nrow_, window_sums_);
}

}  // namespace tovi
