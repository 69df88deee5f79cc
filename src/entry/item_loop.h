// The per-item loop that every computation over the items shares: qtovi's
// score, the extension module's entries, and whatever else needs, for each
// item, its two dissimilarity rows or its two rank vectors.
//
// How a computation plugs in:
//
//   1. Derive a worker from ItemWorker: it gets each item's two rows, and a
//      ranker that ranks them exactly as qtovi ranks them. A worker holds one
//      thread's scratch and results, and the call's routes
//      (ranking/routes.h), which its rows and ranker follow too.
//   2. Make one worker per thread, on the calling thread, before the loop
//      (their allocations fail there, where the caller can catch them).
//   3. Call run_items (one thread) or run_items_on_threads (one thread per
//      worker, the caller's included), then merge the workers' results in
//      worker order after it returns. Nothing else runs then.
//
// The loop hands the worker several items per pass (items_per_pass), so that
// one read of the inputs serves several rows: by default it fills their
// whole rows and hands each item to the worker on its own; a worker may
// make the rows its own way instead (ItemWorker::pass: the score's
// selection makes them a block at a time). Nothing is carried from one item
// to the next: an item's rows and ranks depend on the two representations
// alone, so any subset, order or split over threads gives every item the
// same bits. Threads share the representations (read-only) and take passes
// in chunks from one counter, so that a slow core takes fewer of them, and
// near the end of the list fewer items at a time, so that they finish
// together.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "input/representation.h"
#include "ranking/routes.h"
#include "ranking/row_ranker.h"

namespace tovi {

// Items whose rows one pass over the representations fills. Eight rows per
// representation are 320 KB at n = 5000: with the rows of both
// representations they stay nearer the core than sixteen, and a pass still
// serves eight rows per read of the panels.
inline constexpr int items_per_pass = 8;

// Ranks rows of nitem entries as qtovi does (ranking/row_ranker.h), with scratch
// of its own: one per thread. The scratch is made at the first row, so that
// a thread whose rows all take the selection route never holds it.
class RowRanker {
public:
    RowRanker(int nitem, const Routes &routes) : nitem_(nitem), routes_(routes) {}
    // rank[i] = the rank (1 = smallest) of row[i]; the row is left in any
    // order. Throws std::bad_alloc (the first time).
    void rank(double *row, int *rank) {
        if (!work_) work_.emplace(nitem_, routes_);
        rank_row(nitem_, row, *work_, rank);
    }
    int nitem() const { return nitem_; }

private:
    int nitem_;
    Routes routes_;
    std::optional<RankWork> work_;
};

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

    // One pass: slots slot0 .. slot0+count-1 of the list, items[k] the item
    // of slot slot0 + k (count <= items_per_pass). By default their whole
    // rows are filled and each goes to item(); a worker that can do with
    // less than whole rows makes them its own way, with the same bits for
    // every item. count_item_done(done) after every item. Throws
    // std::bad_alloc.
    virtual void pass(const Representation &x, const Representation &y, int slot0, const int *items, int count,
                      PassRows &rows, long long *done);

private:
    Routes routes_;
};

// The items to visit: items[0 .. count) when items is set (distinct, any
// order; checked by the caller), else first .. first + count - 1. Slot r is
// the r-th of them.
struct ItemList {
    const int *items = nullptr;
    int first = 0;
    int count = 0;
    int at(int r) const { return items ? items[r] : first + r; }
};

// Every item of the list on the calling thread, in list order. Throws
// std::bad_alloc (from its rows, or from the worker).
void run_items(const Representation &x, const Representation &y, int nitem, const ItemList &list,
               ItemWorker &worker);

// How a threaded loop ended.
enum class LoopEnd { complete, cancelled, no_memory };

struct LoopControl {
    // NULL, or a flag another thread may set (read atomically between
    // passes): the loop then stops within a pass of each thread.
    const volatile int *cancel = nullptr;
    // NULL, or the number of items done, set to 0 first and raised
    // atomically after every item, for a progress display on another thread.
    long long *done = nullptr;
};

// The list over workers.size() threads: workers[0] on the calling thread,
// the others on threads of their own, started and joined here. A thread
// that cannot be started leaves its share to the others: the result is the
// same. Throws nothing; on anything but complete, what the workers hold is
// no result.
LoopEnd run_items_on_threads(const Representation &x, const Representation &y, int nitem, const ItemList &list,
                             std::span<ItemWorker *const> workers, const LoopControl &control);

}  // namespace tovi
