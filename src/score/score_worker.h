// score/, after ranking/ (a sibling of quality/, neither includes the
// other). In: an item's rows and ranks from ranking/. Out: the item's
// cells of the score, one per fraction (score.h, window_score.h), written
// by its worker (here).
//
// qtovi's neighbourhood score as a worker of the per-item loop.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ranking/block_selection.h"
#include "ranking/item_worker.h"
#include "ranking/reference_side.h"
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
// way. The selection's passes then make their rows a block at a time
// (ranking/block_selection.h) where both representations can, and whole rows
// where the last pass's items were refused more than rarely (data full of
// ties), so that those are not made twice.
//
// As an EmbeddingWorker (ranking/embeddings_worker.h) it serves one of
// several embeddings against a shared reference side: the reference's ends
// and ranks then come from the side, made once for all embeddings, and the
// rows are whole rows.
class ScoreWorker final : public ItemWorker, public EmbeddingWorker {
public:
    ScoreWorker(int nitem, const double *frac, int nfrac, int nbhd, double *score, std::size_t nrow, bool by_slot,
                const Routes &routes);
    void item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) override;
    // A tile where the selection makes its rows by blocks, else whole rows.
    int pass_items(const Representation &x, const Representation &y) const override;
    void pass(const Representation &x, const Representation &y, int slot0, const int *items, int count, PassRows &rows,
              long long *done) override;
    void item_against(int slot, int item, ReferenceSide &x, double *yrow, RowRanker &ranker) override;
    ItemWorker &alone() override { return *this; }

private:
    void rank_in_full(int slot, int item, double *xrow, double *yrow, RowRanker &ranker);
    void score_by_selection(int slot, int item, const WindowWork &work);

    int nitem_;
    const double *frac_;
    int nfrac_;
    int nbhd_;
    double *score_;
    std::size_t nrow_;
    bool by_slot_;
    WindowSums window_sums_;  // on the call's instruction set
    WindowSizes windows_;
    bool select_;
    WindowWork window_work_;
    TilePasses tiles_;                // with select_: tiles by blocks or whole rows
    int refused_ = 0;                 // items of the current pass that the selection refused
    std::vector<int> xrank_, yrank_;  // sized at the first item ranked in full
};

}  // namespace tovi
