/*
 * Ranks each requested item's row in both inputs and feeds the two rank vectors to a QualityWork.
 * Threads may call run on one object together: they share the read-only columns and the atomic
 * counters, while the row buffers and RankWork are local to each call. Each thread must pass its
 * own QualityWork, since add_item changes it without locking.
 */
#include "quality/quality_items.h"

#include <algorithm>
#include <vector>

#include "fast_ranking.h"
#include "kernels.h"

namespace tovi {

namespace {
// Items whose rows one pass over the columns fills, as in score_items.
constexpr int items_per_pass = 8;
}  // namespace

QualityRows::QualityRows(const QualityInput &input)
    : n_(input.nitem),
      measure_(choose_measure(input.metric, input.complete)),
      xcols_(copy_columns(input.xmat, input.nitem, input.xdim, standardizes(input.metric, input.complete),
                          input.complete == 0)),
      ycols_(copy_columns(input.ymat, input.nitem, input.ydim, standardizes(input.metric, input.complete),
                          input.complete == 0)) {}

void QualityRows::run(const int *items, int nrow, std::atomic<int> &next, int chunk, QualityWork &work,
                      double *per_item, const volatile int *cancel, std::atomic<int> &finished,
                      long long *done) const {
    const FillRows fill = fill_rows_for(forced_isa());
    const std::size_t stride = xcols_.stride;
    std::vector<double> xdiss(items_per_pass * stride), ydiss(items_per_pass * stride);
    std::vector<int> xrank(n_), yrank(n_);
    RankWork rank_work(n_);
    auto item_of = [&](int r) { return items != nullptr ? items[r] : r; };
    for (;;) {
        // Read between chunks only, so a chunk once taken runs to its end before a cancel is
        // noticed.
        if (cancel != nullptr && *cancel != 0) return;
        // Relaxed order is enough: the counter only hands out disjoint ranges and publishes no
        // other data.
        const int r0 = next.fetch_add(chunk, std::memory_order_relaxed);
        if (r0 >= nrow) return;
        const int r1 = std::min(nrow, r0 + chunk);
        for (int r = r0; r < r1;) {
            // Listed items that follow each other share a pass.
            const int j0 = item_of(r);
            // A pass ends at a gap in the list, at the chunk's end or at items_per_pass: items 4,
            // 5, 6, 9 take two passes, of 3 and 1 rows.
            int jn = 1;
            while (jn < items_per_pass && r + jn < r1 && item_of(r + jn) == j0 + jn) ++jn;
            fill(measure_, xcols_, j0, jn, xdiss.data(), stride);
            fill(measure_, ycols_, j0, jn, ydiss.data(), stride);
            for (int jj = 0; jj < jn; ++jj) {
                rank_row(n_, xdiss.data() + jj * stride, rank_work, xrank.data());
                rank_row(n_, ydiss.data() + jj * stride, rank_work, yrank.data());
                // The result row, not the item number, picks the output place, so values follow
                // the list's order.
                work.add_item(j0 + jj, xrank.data(), yrank.data(),
                              per_item != nullptr ? per_item + r + jj : nullptr, static_cast<std::size_t>(nrow));
            }
            r += jn;
        }
        finished.fetch_add(r1 - r0, std::memory_order_relaxed);
        if (done != nullptr) std::atomic_ref<long long>(*done).fetch_add(r1 - r0, std::memory_order_relaxed);
    }
}

}  // namespace tovi
