// The exported entry: reads the argument block once and keeps every
// failure inside the module, since a host such as an R session must survive.
#include "tovi.h"

#include <cstddef>
#include <limits>
#include <new>

#include "entry/driver.h"

namespace {

// The only way this routine can tell its caller there is no result.
void fill_with_nan(double *score, int nitem, int nfrac) {
    if (nitem <= 0 || nfrac <= 0) return;
    const std::size_t cells = static_cast<std::size_t>(nitem) * static_cast<std::size_t>(nfrac);
    for (std::size_t c = 0; c < cells; ++c) score[c] = std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

extern "C" void qtovi(const double *xmat, const double *ymat, const int *nitem, const int *xdim,
                      const int *ydim, const double *frac, const int *nfrac, const int *metric,
                      const int *nbhd, const int *complete, double *score) {
    const tovi::Call call{xmat, ymat, *nitem, *xdim, *ydim, frac, *nfrac, *metric, *nbhd, *complete};
    if (call.nitem <= 0) return;
    try {
        tovi::score_items(call, 0, call.nitem, score, tovi::Routes{});
    } catch (...) {
        fill_with_nan(score, call.nitem, call.nfrac);
    }
}
