// The range entry: the same argument block as qtovi plus a range of items,
// with the same promise that no failure crosses into the host.
#include "tovi_range.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "entry/driver.h"

namespace {

// Only the range's own cells: other ranges may be running on this score.
void fill_range_with_nan(double *score, int nitem, int nfrac, int first, int last) {
    for (int k = 0; k < nfrac; ++k) {
        double *column = score + static_cast<std::size_t>(k) * static_cast<std::size_t>(nitem);
        std::fill(column + first, column + last, std::numeric_limits<double>::quiet_NaN());
    }
}

}  // namespace

extern "C" void qtovi_range(const double *xmat, const double *ymat, const int *nitem, const int *xdim,
                            const int *ydim, const double *frac, const int *nfrac, const int *metric,
                            const int *nbhd, const int *complete, const int *first, const int *last,
                            double *score) {
    const tovi::Call call{xmat, ymat, *nitem, *xdim, *ydim, frac, *nfrac, *metric, *nbhd, *complete};
    if (call.nitem <= 0) return;
    // Clamped rather than rejected: a host that splits 0 .. nitem by
    // arithmetic may hand over an empty or overhanging last piece.
    const int lo = std::clamp(*first, 0, call.nitem);
    const int hi = std::clamp(*last, 0, call.nitem);
    if (lo >= hi) return;
    try {
        tovi::score_items(call, lo, hi, score, tovi::Routes{});
    } catch (...) {
        fill_range_with_nan(score, call.nitem, call.nfrac, lo, hi);
    }
}
