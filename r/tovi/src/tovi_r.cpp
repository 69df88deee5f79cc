// R's side of the module: the registered .C routines. The core routine is
// registered as it is; the helpers here turn neighbour counts into the
// fractions that the core expects, and split one call over threads.
#include <cmath>

#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#define R_NO_REMAP
#include <Rinternals.h>

#include "tovi.h"
#include "tovi_ext.h"
#include "tovi_parallel.hpp"

// For n items and a count k, the smallest double f from k / n upwards with
// n * f >= k, so that the core's trunc(n * f) is exactly k. k / n alone can
// round down (100 * (29 / 100.0) is just below 29). Every host converts
// counts by this same rule, so a count means the same fraction everywhere.
extern "C" void tovi_count_fractions(const int *nitem, const int *nk, const int *k, double *frac) {
    const double n = static_cast<double>(*nitem);
    for (int i = 0; i < *nk; ++i) {
        const double want = static_cast<double>(k[i]);
        double f = want / n;
        while (n * f < want) f = std::nextafter(f, INFINITY);
        frac[i] = f;
    }
}

// qtovi's arguments and result, the items split into `jobs` contiguous
// ranges scored on that many threads by the core's range entry. R is
// single-threaded and its API must not be entered from other threads: .C
// hands over plain arrays that R allocated before the call, and the threads
// touch nothing else. This thread waits for them all before returning to R.
extern "C" void tovi_score_parallel(const double *xmat, const double *ymat, const int *nitem, const int *xdim,
                                    const int *ydim, const double *frac, const int *nfrac, const int *metric,
                                    const int *nbhd, const int *complete, double *score, const int *jobs) {
    tovi::score_in_parallel(xmat, ymat, nitem, xdim, ydim, frac, nfrac, metric, nbhd, complete, score, *jobs);
}

// A request with a layout and a metric of its own for each side (a matrix
// of dissimilarities, or coordinates with any metric), through the
// extension's tovi_score, on `threads` threads as above. status: tovi_ext.h's.
extern "C" void tovi_score_sides(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                                 const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                                 const int *nitem, const int *complete, const double *frac, const int *nfrac,
                                 const int *nbhd, const int *threads, double *score, int *status) {
    tovi_request q{};
    q.nitem = *nitem;
    q.x = tovi_representation{xvalues, *xlayout, *xdim, *xmetric};
    q.y = tovi_representation{yvalues, *ylayout, *ydim, *ymetric};
    q.complete = *complete;
    q.threads = *threads;
    *status = tovi_score(&q, frac, *nfrac, *nbhd, score);
}

// quality_r.cpp
extern "C" void tovi_quality_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const int *max_k,
                               const int *k, const int *nk, double *curves, double *auc, double *per_item,
                               int *status);

namespace {

R_NativePrimitiveArgType quality_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, REALSXP, INTSXP,
                                            INTSXP,  INTSXP, INTSXP, INTSXP, INTSXP,  INTSXP,
                                            INTSXP,  INTSXP, REALSXP, REALSXP, REALSXP, INTSXP};
R_NativePrimitiveArgType qtovi_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP,
                                          INTSXP,  INTSXP,  INTSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType count_fractions_types[] = {INTSXP, INTSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType score_parallel_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, INTSXP, REALSXP,
                                                   INTSXP,  INTSXP,  INTSXP, INTSXP, REALSXP, INTSXP};

R_NativePrimitiveArgType score_sides_types[] = {REALSXP, INTSXP, INTSXP,  INTSXP,  REALSXP, INTSXP, INTSXP, INTSXP,
                                                INTSXP,  INTSXP, REALSXP, INTSXP,  INTSXP,  INTSXP, REALSXP, INTSXP};

const R_CMethodDef c_methods[] = {
    {"qtovi", reinterpret_cast<DL_FUNC>(&qtovi), 11, qtovi_types},
    {"tovi_count_fractions", reinterpret_cast<DL_FUNC>(&tovi_count_fractions), 4, count_fractions_types},
    {"tovi_score_parallel", reinterpret_cast<DL_FUNC>(&tovi_score_parallel), 12, score_parallel_types},
    {"tovi_score_sides", reinterpret_cast<DL_FUNC>(&tovi_score_sides), 16, score_sides_types},
    {"tovi_quality_r", reinterpret_cast<DL_FUNC>(&tovi_quality_r), 18, quality_types},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

extern "C" attribute_visible void R_init_tovi(DllInfo *dll) {
    R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
