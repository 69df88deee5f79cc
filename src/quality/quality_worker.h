// The quality measures as a worker of the per-item loop: each item's two
// rank vectors into one thread's QualityWork, its values into its result
// row.
#pragma once

#include <cstddef>

#include "entry/item_loop.h"
#include "quality/quality.h"

namespace tovi {

class QualityWorker final : public RankingWorker {
public:
    // per_item: nrow x (4 nk), column-major, the item of slot r in row r
    // (NULL when nk is 0). Workers of one loop write disjoint rows.
    QualityWorker(int nitem, int max_k, const int *k, int nk, double *per_item, std::size_t nrow)
        : RankingWorker(nitem), work_(nitem, max_k, k, nk), per_item_(nk > 0 ? per_item : nullptr), nrow_(nrow) {}

    // Once, after the loop: this thread's sums into sums.
    void add_sums_to(long long *sums) { work_.add_sums_to(sums); }

protected:
    void ranked(int slot, int item, const int *xrank, const int *yrank) override {
        work_.add_item(item, xrank, yrank, per_item_ != nullptr ? per_item_ + slot : nullptr, nrow_);
    }

private:
    QualityWork work_;
    double *per_item_;
    std::size_t nrow_;
};

}  // namespace tovi
