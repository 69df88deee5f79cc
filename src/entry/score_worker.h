// qtovi's neighbourhood score as a worker of the per-item loop.
#pragma once

#include <cstddef>

#include "entry/item_loop.h"
#include "score/window_sums.h"

namespace tovi {

// Scores each item into its row of score (nrow x nfrac, column-major): the
// row of the item's slot when by_slot is set (a result for a list of items),
// else the row of the item itself (qtovi's layout). Cells are accumulated
// into, as qtovi does; a caller that writes results zero-fills them first.
// Workers of one loop write disjoint rows, so they share score.
class ScoreWorker final : public RankingWorker {
public:
    ScoreWorker(int nitem, const double *frac, int nfrac, int nbhd, double *score, std::size_t nrow, bool by_slot)
        : RankingWorker(nitem), nitem_(nitem), frac_(frac), nfrac_(nfrac), nbhd_(nbhd), score_(score), nrow_(nrow),
          by_slot_(by_slot), window_sums_(window_sums_for(forced_isa())) {}

protected:
    void ranked(int slot, int item, const int *xrank, const int *yrank) override;

private:
    int nitem_;
    const double *frac_;
    int nfrac_;
    int nbhd_;
    double *score_;
    std::size_t nrow_;
    bool by_slot_;
    WindowSums window_sums_;  // the instruction set forced when the worker is made, once per call
};

}  // namespace tovi
