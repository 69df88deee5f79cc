// One item's reference row and what is derived from it alone, shared by the
// workers of several embeddings scored against that one reference.
//
// Comparing several embeddings with one reference repeats, for every item,
// the work on the reference's side: its row, the selection's scan of that
// row for its extremes, and its ranks when the row is ranked in full. None
// of it depends on the embedding, so it is made for the first embedding
// that needs it and read by the others. Nothing of one item is kept for the
// next; every embedding's item gets the bits that its own call gives it.
#pragma once

#include <vector>

#include "ranking/item_worker.h"
#include "ranking/row_ranker.h"
#include "ranking/window_ranks.h"

namespace tovi {

class ReferenceSide {
public:
    // Item `item`'s reference row (nitem entries, the caller's, only read
    // while the side is in use); forgets what was derived from the last.
    void reset(int item, const double *row);
    int item() const { return item_; }
    const double *row() const { return row_; }

    // The row's ends for the selection's windows w (window_ranks.h's
    // finish_row_ends on the row's candidates, scanned by `scan`): true with
    // *low and *high set, false where the row breaks a condition (a NaN, a
    // shared rank). Made once per item; w is the same for every caller.
    bool ends(int nitem, WindowSizes w, ScanExtremes scan, const ExtremeCandidates **low,
              const ExtremeCandidates **high);

    // The ranks of the whole row as ranker gives them, made once per item
    // on a copy, so that row() stays as filled. Throws std::bad_alloc.
    const int *ranks(RowRanker &ranker);
    // After ranks(): the copy as the ranker left it, and how.
    const double *ranked_row() const { return copy_.data(); }
    RowLeft left() const { return left_; }

    // The row's ranks of the items of work.items still without one (0), as
    // window_ranks counts them: 1 + the entries below, for a value the row
    // holds once; false when one of them is held more than once. An item's
    // count is kept for the next embedding that asks for it (embeddings of
    // the same data share many window items).
    bool rank_window_items(int nitem, WindowWork &work);

private:
    int item_ = -1;
    const double *row_ = nullptr;
    bool scanned_ = false, ends_ok_ = false;
    ExtremeCandidates low_, high_;
    bool ranked_ = false;
    std::vector<double> copy_;
    std::vector<int> rank_;
    RowLeft left_ = RowLeft::as_given;
    // The items whose places the row has counted, by item in a table of
    // open addressing (a power of two of slots, at most half of them used):
    // their rank, or 0 for a value held more than once.
    struct Counted {
        int item = -1, rank = 0;
    };
    std::vector<Counted> counted_;
    std::vector<std::size_t> used_;  // the slots taken, to empty them again
    std::vector<int> pending_, below_, equal_;
    std::vector<double> values_;
    int rank_of(int item) const;  // -1 when not counted
    void keep(int item, int rank);
};

// window_ranks (window_ranks.h) of the reference row held by x and yrow, the
// reference's ends taken from x: the same result and the same items.
bool window_ranks_against(int nitem, ReferenceSide &x, const double *yrow, WindowSizes w, WindowWork &work);

// A worker that serves one of several embeddings (ranking/embeddings_worker.h):
// item_against is ItemWorker::item with the reference's row given as a
// shared side, which it must leave as it is; yrow is the worker's to
// reorder or overwrite. May throw std::bad_alloc. alone() is the same worker
// as its single call's loop runs it, for passes that do not share the
// reference's side.
class EmbeddingWorker {
public:
    virtual ~EmbeddingWorker() = default;
    virtual void item_against(int slot, int item, ReferenceSide &x, double *yrow, RowRanker &ranker) = 0;
    virtual ItemWorker &alone() = 0;
};

}  // namespace tovi
