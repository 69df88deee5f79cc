#include "entry/item_loop.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

namespace tovi {

namespace {

// The worker's items per pass, within the loop's bounds.
int pass_items_of(const ItemWorker &worker, const Representation &x, const Representation &y) {
    return std::clamp(worker.pass_items(x, y), 1, items_per_tile);
}

// Slots r0 .. r0+len-1 (len <= items_per_tile) through the worker's pass.
void one_pass(const Representation &x, const Representation &y, const ItemList &list, int r0, int len,
              PassRows &rows, ItemWorker &worker, long long *done) {
    int items[items_per_tile];
    for (int k = 0; k < len; ++k) items[k] = list.at(r0 + k);
    worker.pass(x, y, r0, items, len, rows, done);
}

bool cancel_set(const volatile int *cancel) { return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0; }

}  // namespace

void run_items(const Representation &x, const Representation &y, int nitem, const ItemList &list,
               ItemWorker &worker) {
    if (list.count <= 0) return;
    PassRows rows(x, y, nitem, worker.routes());
    const int per_pass = pass_items_of(worker, x, y);
    for (int r0 = 0; r0 < list.count; r0 += per_pass)
        one_pass(x, y, list, r0, std::min(per_pass, list.count - r0), rows, worker, nullptr);
}

namespace {

// Passes handed out at a time. A chunk is small next to one thread's share
// (at least four chunks per thread, so that the last ones even out the
// threads' speeds) and, for short rows, large enough that taking it from the
// counter costs little next to its work.
int passes_per_chunk(int nitem, int passes, int threads) {
    const int for_balance = passes / (4 * threads);
    const int for_overhead = 4096 / std::max(nitem, 1);
    return std::max(1, std::min(for_balance, for_overhead));
}

// The fewest items a thread takes at a time near the end of the list, where
// the grabs shrink to the items left over the threads, so that the threads
// run out together rather than most of them waiting on a few last passes:
// half a pass of whole rows still fills half the distance kernels' groups,
// and a quarter of a tile still reads each block for many items.
int fewest_items_taken(int per_pass) { return std::max(items_per_pass / 2, per_pass / 4); }

}  // namespace

LoopEnd run_items_on_threads(const Representation &x, const Representation &y, int nitem, const ItemList &list,
                             std::span<ItemWorker *const> workers, const LoopControl &control) {
    if (control.done) std::atomic_ref<long long>(*control.done).store(0, std::memory_order_relaxed);
    if (workers.empty()) return LoopEnd::no_memory;
    if (list.count <= 0) return LoopEnd::complete;
    // Every worker of a call is alike: the first one's pass speaks for all.
    const int per_pass = pass_items_of(*workers[0], x, y);
    const int passes = (list.count + per_pass - 1) / per_pass;
    const int threads = static_cast<int>(std::min<std::size_t>(workers.size(), static_cast<std::size_t>(passes)));
    const int chunk = passes_per_chunk(nitem, passes, threads);

    std::atomic<int> next_slot{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> out_of_memory{false};
    std::atomic<int> slots_done{0};
    // Slots r0 .. r0+len-1 to take next: chunk passes, fewer near the end.
    auto take = [&](int &r0, int &len) {
        int r = next_slot.load(std::memory_order_relaxed);
        for (;;) {
            const int left = list.count - r;
            if (left <= 0) return false;
            const int even_share = (left + threads - 1) / threads;
            const int want = std::min({chunk * per_pass, left, std::max(fewest_items_taken(per_pass), even_share)});
            if (next_slot.compare_exchange_weak(r, r + want, std::memory_order_relaxed)) {
                r0 = r;
                len = want;
                return true;
            }
        }
    };
    auto work = [&](ItemWorker &worker) noexcept {
        try {
            PassRows rows(x, y, nitem, worker.routes());
            for (;;) {
                if (stop.load(std::memory_order_relaxed)) return;
                if (cancel_set(control.cancel)) {
                    stop.store(true, std::memory_order_relaxed);
                    return;
                }
                int r0 = 0, len = 0;
                if (!take(r0, len)) return;
                for (int r = r0; r < r0 + len; r += per_pass) {
                    const int count = std::min(per_pass, r0 + len - r);
                    one_pass(x, y, list, r, count, rows, worker, control.done);
                    slots_done.fetch_add(count, std::memory_order_relaxed);
                    if (r + count < r0 + len && (stop.load(std::memory_order_relaxed) || cancel_set(control.cancel)))
                        break;
                }
            }
        } catch (...) {
            // Only std::bad_alloc is thrown on this path.
            out_of_memory.store(true, std::memory_order_relaxed);
            stop.store(true, std::memory_order_relaxed);
        }
    };

    std::vector<std::thread> started;
    try {
        started.reserve(static_cast<std::size_t>(threads - 1));
        for (int t = 1; t < threads; ++t) started.emplace_back(work, std::ref(*workers[static_cast<std::size_t>(t)]));
    } catch (...) {
        // Fewer threads: the ones running take the rest.
    }
    work(*workers[0]);
    for (std::thread &t : started) t.join();
    if (out_of_memory.load()) return LoopEnd::no_memory;
    // A flag set after the last pass cancels nothing.
    return slots_done.load() == list.count ? LoopEnd::complete : LoopEnd::cancelled;
}

}  // namespace tovi
