// The entries of the quality measures in the extension module: requests
// checked, the items shared out over threads, every thread's integer sums
// added up at the end, so that the result is the same for any thread count.
#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "quality/quality.h"
#include "quality/quality_items.h"
#include "tovi_ext.h"

namespace {

// Rows a thread takes at a time: small enough that threads finish together,
// large enough that the shared counter is rarely touched.
constexpr int rows_per_chunk = 16;

bool valid_representation(const tovi_representation &r) {
    return r.values != nullptr && r.layout == TOVI_COORDINATES && r.dim >= 1 && r.metric >= TOVI_SQEUCLIDEAN &&
           r.metric <= TOVI_INNER;
}

bool valid_request(const tovi_request &q, int max_k, const int *k, int nk, const long long *sums,
                   const double *per_item) {
    const int n = q.nitem;
    if (n < 3 || n > tovi::quality_max_items) return false;
    if (!valid_representation(q.x) || !valid_representation(q.y) || q.x.metric != q.y.metric) return false;
    if (q.threads < 1 || max_k < 1 || max_k > n - 2 || sums == nullptr || nk < 0) return false;
    if (nk > 0 && (k == nullptr || per_item == nullptr)) return false;
    for (int i = 0; i < nk; ++i)
        if (k[i] < 1 || k[i] > n - 2) return false;
    if (q.items != nullptr) {
        if (q.nlisted < 0 || q.nlisted > n) return false;
        // Each item once: twice would count its terms twice in the sums.
        std::vector<bool> seen(n);
        for (int r = 0; r < q.nlisted; ++r) {
            const int j = q.items[r];
            if (j < 0 || j >= n || seen[j]) return false;
            seen[j] = true;
        }
    }
    return true;
}

}  // namespace

extern "C" TOVI_API int tovi_quality(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                                     double *per_item) {
    if (request == nullptr) return TOVI_INVALID;
    const tovi_request &q = *request;
    try {
        if (!valid_request(q, max_k, k, nk, sums, per_item)) return TOVI_INVALID;
        if (q.done != nullptr) std::atomic_ref<long long>(*q.done).store(0);
        const int nrow = q.items != nullptr ? q.nlisted : q.nitem;
        const tovi::QualityRows rows({q.x.values, q.y.values, q.nitem, q.x.dim, q.y.dim, q.x.metric, q.complete});
        const int nthread = std::max(1, std::min(q.threads, (nrow + rows_per_chunk - 1) / rows_per_chunk));
        std::vector<tovi::QualityWork> works;
        works.reserve(nthread);
        for (int t = 0; t < nthread; ++t) works.emplace_back(q.nitem, max_k, k, nk);

        std::atomic<int> next{0}, finished{0};
        std::atomic<bool> no_memory{false};
        auto work_on = [&](int t) {
            try {
                rows.run(q.items, nrow, next, rows_per_chunk, works[t], nk > 0 ? per_item : nullptr, q.cancel,
                         finished, q.done);
            } catch (const std::bad_alloc &) {
                no_memory = true;
                // The other threads stop at their next chunk.
                next.store(nrow);
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(nthread - 1);
        for (int t = 1; t < nthread; ++t) {
            try {
                threads.emplace_back(work_on, t);
            } catch (const std::system_error &) {
                break;  // the threads already started take the rest
            }
        }
        work_on(0);
        for (auto &thread : threads) thread.join();
        if (no_memory) return TOVI_NO_MEMORY;
        if (finished.load() < nrow) return TOVI_CANCELLED;
        // Integers add in any order: the sums are those of one thread.
        for (auto &work : works) work.add_sums_to(sums);
        return TOVI_OK;
    } catch (const std::bad_alloc &) {
        return TOVI_NO_MEMORY;
    }
}

extern "C" TOVI_API double tovi_quality_curves(int nitem, int max_k, const long long *sums, double *curves) {
    if (nitem < 3 || nitem > tovi::quality_max_items || max_k < 1 || max_k > nitem - 2 || sums == nullptr ||
        curves == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    return tovi::quality_curves(nitem, max_k, sums, curves);
}
