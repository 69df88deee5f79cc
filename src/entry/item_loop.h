// entry/, the last stage. In: the C calls (tovi.h, tovi_range.h,
// tovi_ext.h). Out: their results and status. The entry points build the
// representations (dissimilarity/), make one worker per thread (score/ or
// quality/) and drive them through the per-item loop (here).
//
// The per-item loop that every computation over the items shares: qtovi's
// score, the extension module's entries, and whatever else needs, for each
// item, its two dissimilarity rows or its two rank vectors.
//
// How a computation plugs in:
//
//   1. Derive a worker (ranking/item_worker.h) from ItemWorker: it gets each
//      item's two rows, and a ranker that ranks them exactly as qtovi ranks
//      them. A worker holds one thread's scratch and results, and the call's
//      routes (ranking/routes.h), which its rows and ranker follow too.
//   2. Make one worker per thread, on the calling thread, before the loop
//      (their allocations fail there, where the caller can catch them).
//   3. Call run_items (one thread) or run_items_on_threads (one thread per
//      worker, the caller's included), then merge the workers' results in
//      worker order after it returns. Nothing else runs then.
//
// The loop hands the worker several items per pass (items_per_pass, or the
// tile of up to items_per_tile that the worker asks for: pass_items), so
// that one read of the inputs serves several rows: by default it fills
// their whole rows and hands each item to the worker on its own; a worker
// may make the rows its own way instead (ItemWorker::pass: the score's and
// the quality measures' selection makes a tile's rows a block at a time).
// Nothing is carried from one item
// to the next: an item's rows and ranks depend on the two representations
// alone, so any subset, order or split over threads gives every item the
// same bits. Threads share the representations (read-only) and take passes
// in chunks from one counter, so that a slow core takes fewer of them, and
// near the end of the list fewer items at a time, so that they finish
// together.
#pragma once

#include <span>

#include "dissimilarity/representation.h"
#include "ranking/item_worker.h"

namespace tovi {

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
