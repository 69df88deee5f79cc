// The per-item loop of the quality measures: the same dissimilarity rows and
// ranks as qtovi's, each item's pair of rank vectors handed to a
// QualityWork. One copy of the inputs serves every thread of a call.
#pragma once

#include <atomic>
#include <cstddef>

#include "columns.h"
#include "dissimilarity.h"
#include "quality/quality.h"

namespace tovi {

struct QualityInput {
    const double *xmat;
    const double *ymat;
    int nitem;
    int xdim;
    int ydim;
    int metric;  // qtovi's code
    int complete;
};

// The call's read-only copy of both inputs, shared by its threads.
class QualityRows {
  public:
    explicit QualityRows(const QualityInput &input);

    // Takes chunks of result rows from next (rows r .. r + chunk - 1, item
    // items[r], or r without a list) until nrow is reached or *cancel is
    // set; each row's item goes into work, and its values into
    // per_item + r with stride nrow (when per_item is not null). Adds the
    // rows of every chunk done to finished, and to *done when done is not
    // null. Throws std::bad_alloc.
    void run(const int *items, int nrow, std::atomic<int> &next, int chunk, QualityWork &work, double *per_item,
             const volatile int *cancel, std::atomic<int> &finished, long long *done) const;

  private:
    int n_;
    Measure measure_;
    Columns xcols_, ycols_;
};

}  // namespace tovi
