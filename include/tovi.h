/* tovi: how well one representation of a data set keeps the neighbourhoods
 * of another, item by item.
 *
 * The module tovi.so exports one routine, qtovi. Every argument is passed by
 * reference, so the routine can be called from C, C++, R's .C interface,
 * Python's ctypes, or any host that can pass pointers.
 */
#ifndef TOVI_H
#define TOVI_H

#if defined(_WIN32)
#define TOVI_API __declspec(dllexport)
#else
#define TOVI_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Rank comparison of two representations of the same nitem items.
 *
 *   xmat     nitem x xdim doubles, column-major: coordinate c of item i at
 *            xmat[i + c * nitem]
 *   ymat     nitem x ydim doubles, column-major, likewise
 *   frac     nfrac neighbourhood sizes, as fractions of nitem; the size used
 *            is t = trunc(nitem * frac[k])
 *   metric   1 squared Euclidean distance; 2 correlation; any other value
 *            the negative inner product of the rows as given
 *   nbhd     1 nearest t neighbours, 2 farthest t, 3 either; any other value
 *            selects nothing
 *   complete non-zero: no missing values; 0: a coordinate equal to -1e20 is
 *            missing
 *   score    nitem x nfrac doubles, column-major: the result for item j and
 *            frac[k] at score[j + k * nitem]
 *
 * For every item j and fraction k, the mean of |xrank[i] - yrank[i]| over the
 * items i that lie in the chosen neighbourhood of j in at least one of the two
 * representations is ADDED to score[j + k * nitem], and the cell is then
 * divided by the number of those items: pass a zero-filled score to get the
 * plain means. A cell with no selected item is divided by zero (NaN when it
 * held 0). If working memory cannot be obtained, every cell is set to NaN.
 *
 * Nothing is validated: the host checks its arguments. Only score is written.
 * The routine keeps no state, starts no threads, and calls that do not share
 * a score array may run concurrently.
 */
TOVI_API void qtovi(const double *xmat, const double *ymat, const int *nitem,
                    const int *xdim, const int *ydim, const double *frac,
                    const int *nfrac, const int *metric, const int *nbhd,
                    const int *complete, double *score);

/* The routine's type, for hosts that look it up at run time:
 *   qtovi_fn *call = (qtovi_fn *)dlsym(module, "qtovi");
 */
typedef void qtovi_fn(const double *xmat, const double *ymat, const int *nitem, const int *xdim,
                      const int *ydim, const double *frac, const int *nfrac, const int *metric,
                      const int *nbhd, const int *complete, double *score);

#ifdef __cplusplus
}
#endif

#endif
