#include "entry/score_worker.h"

#include "score/score.h"

namespace tovi {

void ScoreWorker::ranked(int slot, int item, const int *xrank, const int *yrank) {
    if (nfrac_ <= 0) return;
    const std::size_t row = static_cast<std::size_t>(by_slot_ ? slot : item);
    score_cells(nitem_, nfrac_, frac_, nbhd_, xrank, yrank, score_ + row, nrow_, window_sums_);
}

}  // namespace tovi
