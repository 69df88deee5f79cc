/* tovi_range: the results of a range of items, for hosts that split the
 * work of one qtovi call over threads, processes or machines.
 *
 * The module tovi_range.so exports one routine, qtovi_range. It shares its
 * computing code with tovi.so, whose qtovi it leaves as it is.
 */
#ifndef TOVI_RANGE_H
#define TOVI_RANGE_H

#include "tovi.h" /* TOVI_API */

#ifdef __cplusplus
extern "C" {
#endif

/* The arguments before first and last, and their meaning, are those of
 * qtovi (tovi.h); score is still the caller's whole nitem x nfrac matrix.
 *
 *   first, last  the items first .. last-1 (0-based) are scored. Both are
 *                clamped to 0 .. nitem; a range that is then empty (last at
 *                or before first) does nothing.
 *
 * Every cell score[j + k * nitem] with j in the range is accumulated into
 * and divided exactly as qtovi does it; no other cell is read or written.
 * Each item's result depends only on xmat and ymat, so one call for 0 ..
 * nitem gives the bits of one qtovi call, and so does any split of that
 * range into pieces, computed in any order and on any threads.
 *
 * If working memory cannot be obtained, the cells of the range (every
 * fraction) are set to NaN. Nothing is validated beyond the clamping. The
 * routine keeps no state and starts no threads; calls whose ranges do not
 * overlap may run concurrently on the same score array. Each call copies
 * both matrices for itself, so that is the working memory per running call,
 * besides a few rows of nitem values.
 */
TOVI_API void qtovi_range(const double *xmat, const double *ymat, const int *nitem, const int *xdim,
                          const int *ydim, const double *frac, const int *nfrac, const int *metric,
                          const int *nbhd, const int *complete, const int *first, const int *last,
                          double *score);

#ifdef __cplusplus
}
#endif

#endif
