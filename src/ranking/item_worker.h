// ranking/, after dissimilarity/. In: the dissimilarity rows of a
// Representation. Out: each item's ranks, for whole rows (row_ranker.h) or
// for the few items of small windows (window_ranks.h, block_selection.h),
// and the worker interface (here) through which score/ and quality/
// receive them from the per-item loop.
//
// Here: the worker interface that the score and the quality measures
// implement, and the whole rows of a pass with their ranker, which the loop
// itself (entry/item_loop.h) drives.
#pragma once

#include <cstddef>
#include <vector>

#include "dissimilarity/representation.h"
#include "ranking/routes.h"
#include "ranking/row_ranker.h"

namespace tovi {

// Items whose rows one pass over the representations fills. Eight rows per
// representation are 320 KB at n = 5000: with the rows of both
// representations they stay nearer the core than sixteen, and a pass still
// serves eight rows per read of the panels.
inline constexpr int items_per_pass = 8;

// The most items a worker's pass may take (ItemWorker::pass_items): a
// worker that makes its rows a block at a time takes a tile of this many,
// so that each block of the other items, read from memory once, serves the
// whole tile while it is in cache.
inline constexpr int items_per_tile = 64;

// One thread's whole rows for a pass and its ranker: the rows are obtained
// at the first fill, so that a worker that makes its rows its own way
// (ItemWorker::pass) never holds them.
class PassRows {
public:
    PassRows(const Representation &x, const Representation &y, int nitem, const Routes &routes);
    // The whole rows of items[0 .. count), count <= items_per_pass, into
    // xrow(k) and yrow(k). Throws std::bad_alloc.
    void fill(const int *items, int count);
    double *xrow(int k) { return xrows_.data() + static_cast<std::size_t>(k) * xstride_; }
    double *yrow(int k) { return yrows_.data() + static_cast<std::size_t>(k) * ystride_; }
    RowRanker &ranker() { return ranker_; }

private:
    const Representation &x_, &y_;
    std::size_t xstride_, ystride_;
    std::vector<double> xrows_, yrows_;
    RowRanker ranker_;
};

// Raises a loop's count of items done (LoopControl::done) by one, if set.
void count_item_done(long long *done);

// One thread's share of a computation over the items.
class ItemWorker {
public:
    explicit ItemWorker(const Routes &routes) : routes_(routes) {}
    virtual ~ItemWorker() = default;
    // The call's routes, for the worker's scratch and for the ranker and
    // rows the loop makes for it.
    const Routes &routes() const { return routes_; }

    // Called once for every item of the list, on the worker's thread, in no
    // particular order between workers. slot: the item's place in the list
    // (its result row); item: its 0-based index. xrow and yrow hold its
    // dissimilarity to every item i at [i] (nitem entries); they are the
    // worker's to reorder or overwrite until it returns. May throw
    // std::bad_alloc, which ends the loop with no result.
    virtual void item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) = 0;

    // The items the loop hands to one pass with these representations:
    // items_per_pass by default (whole rows), at most items_per_tile. Asked
    // once per call, before the first pass.
    virtual int pass_items(const Representation &, const Representation &) const { return items_per_pass; }

    // One pass: slots slot0 .. slot0+count-1 of the list, items[k] the item
    // of slot slot0 + k (count <= pass_items). By default their whole rows
    // are filled, items_per_pass at a time, and each goes to item(); a
    // worker that can do with less than whole rows makes them its own way,
    // with the same bits for every item. count_item_done(done) after every
    // item. Throws std::bad_alloc.
    virtual void pass(const Representation &x, const Representation &y, int slot0, const int *items, int count,
                      PassRows &rows, long long *done);

private:
    Routes routes_;
};

}  // namespace tovi
