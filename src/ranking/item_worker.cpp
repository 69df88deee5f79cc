/*
 * Carries out the default pass of a worker: the items are cut into batches, and one set of row
 * buffers is refilled for each batch, so a row is valid only until the next fill.
 */
#include "ranking/item_worker.h"

#include <atomic>

namespace tovi {

PassRows::PassRows(const Representation &x, const Representation &y, int nitem, const Routes &routes)
    : x_(x), y_(y), xstride_(x.row_stride()), ystride_(y.row_stride()), ranker_(nitem, routes) {}

void PassRows::fill(const int *items, int count) {
    // Sized for a full batch whatever count is, so a short first fill leaves room for longer later
    // ones.
    if (xrows_.empty()) {
        xrows_.resize(items_per_pass * xstride_);
        yrows_.resize(items_per_pass * ystride_);
    }
    x_.fill(items, count, xrows_.data(), xstride_);
    y_.fill(items, count, yrows_.data(), ystride_);
}

void count_item_done(long long *done) {
    // Relaxed order suffices for an exact tally, but the count publishes no other data to a thread
    // reading it.
    if (done) std::atomic_ref<long long>(*done).fetch_add(1, std::memory_order_relaxed);
}

// One pass over each representation fills the rows, then each item goes to
// the worker.
void ItemWorker::pass(const Representation &, const Representation &, int slot0, const int *items, int count,
                      PassRows &rows, long long *done) {
    for (int k0 = 0; k0 < count; k0 += items_per_pass) {
        // With count = 20 the batches are 8, 8 and 4.
        const int len = count - k0 < items_per_pass ? count - k0 : items_per_pass;
        rows.fill(items + k0, len);
        for (int k = 0; k < len; ++k) {
            // The slot runs on across batches, while k restarts at 0 because it picks the row
            // within the buffers.
            item(slot0 + k0 + k, items[k0 + k], rows.xrow(k), rows.yrow(k), rows.ranker());
            count_item_done(done);
        }
    }
}

}  // namespace tovi
