// The extension module's entry for each item's k nearest lists in both
// representations: the request checked, the items shared out over threads
// by the per-item loop, each thread writing the rows of its own items.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "dissimilarity/representation.h"
#include "dissimilarity/request_sides.h"
#include "entry/item_loop.h"
#include "entry/listed_items.h"
#include "entry/requests.h"
#include "quality/nearest_lists.h"
#include "ranking/quicksort.h"
#include "tovi_ext.h"

namespace {

// The request's own faults, before any memory is taken; rows longer than
// the sort's work stack holds are refused here (quicksort.h).
bool well_formed(const tovi_request &q, int k) {
    if (q.nitem < 2 || q.nitem > tovi::max_ranked_items || q.threads < 1) return false;
    if (k < 1 || k > q.nitem - 1) return false;
    if (tovi::check_representation(q.x, q.nitem) != TOVI_OK || tovi::check_representation(q.y, q.nitem) != TOVI_OK)
        return false;
    return q.items == nullptr || q.nlisted >= 0;
}

}  // namespace

namespace tovi {

int nearest_request(const tovi_request *request, int k, int *x_nearest, int *y_nearest, const Routes &routes) {
    if (request == nullptr) return TOVI_INVALID;
    const tovi_request &q = *request;
    if (q.done) std::atomic_ref<long long>(*q.done).store(0, std::memory_order_relaxed);
    if (!well_formed(q, k)) return TOVI_INVALID;
    const int n = q.nitem;
    const int nrow = q.items != nullptr ? q.nlisted : n;
    const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(k);
    int status = TOVI_OK;
    try {
        if (!tovi::listed_items_valid(q)) return TOVI_INVALID;
        if (nrow == 0 || (x_nearest == nullptr && y_nearest == nullptr)) return TOVI_OK;
        const int threads = std::max(1, std::min(q.threads, nrow));
        const std::unique_ptr<Representation> x = make_representation(q.x, n, q.complete, threads, routes.isa);
        const std::unique_ptr<Representation> y = make_representation(q.y, n, q.complete, threads, routes.isa);
        std::vector<std::unique_ptr<NearestWorker>> workers;
        std::vector<ItemWorker *> pointers;
        for (int t = 0; t < threads; ++t) {
            workers.push_back(std::make_unique<NearestWorker>(n, k, x_nearest, y_nearest, routes));
            pointers.push_back(workers.back().get());
        }
        const ItemList list{q.items, 0, nrow};
        switch (run_items_on_threads(*x, *y, n, list, pointers, {q.cancel, q.done})) {
            case LoopEnd::complete: break;
            case LoopEnd::cancelled: status = TOVI_CANCELLED; break;
            case LoopEnd::no_memory: status = TOVI_NO_MEMORY; break;
        }
    } catch (...) {
        // Only std::bad_alloc reaches here.
        status = TOVI_NO_MEMORY;
    }
    // What the workers wrote before they stopped is no result.
    if (status != TOVI_OK) {
        if (x_nearest != nullptr) std::fill(x_nearest, x_nearest + cells, -1);
        if (y_nearest != nullptr) std::fill(y_nearest, y_nearest + cells, -1);
    }
    return status;
}

}  // namespace tovi

extern "C" TOVI_API int tovi_nearest(const tovi_request *request, int k, int *x_nearest, int *y_nearest) {
    return tovi::nearest_request(request, k, x_nearest, y_nearest, tovi::Routes{});
}
