// qtovi's neighbourhood score as a worker of the per-item loop.
#pragma once

#include <cstddef>
#include <vector>

#include "entry/item_loop.h"
#include "ranking/window_ranks.h"
#include "score/window_sums.h"

namespace tovi {

// Scores each item into its row of score (nrow x nfrac, column-major): the
// row of the item's slot when by_slot is set (a result for a list of items),
// else the row of the item itself (qtovi's layout). Cells are accumulated
// into, as qtovi does; a caller that writes results zero-fills them first.
// Workers of one loop write disjoint rows, so they share score.
//
// Where every window of the fractions is small (ranking/window_ranks.h), an
// item's window items are found by selection and only rows that the
// selection refuses are ranked in full; the cells get the same bits either
// way.
class ScoreWorker final : public ItemWorker {
public:
    ScoreWorker(int nitem, const double *frac, int nfrac, int nbhd, double *score, std::size_t nrow, bool by_slot);
    void item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) override;

private:
    int nitem_;
    const double *frac_;
    int nfrac_;
    int nbhd_;
    double *score_;
    std::size_t nrow_;
    bool by_slot_;
    WindowSums window_sums_;  // the instruction set forced when the worker is made, once per call
    WindowSizes windows_;
    bool select_;
    WindowWork window_work_;
    std::vector<int> xrank_, yrank_;
};

}  // namespace tovi
