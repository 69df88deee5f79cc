/* tovi_ext: everything beyond qtovi, in the extension module tovi_ext.so.
 *
 * The module shares its computing code with tovi.so, whose qtovi it leaves
 * as it is. Its entries take one request that says what the two
 * representations are, which items to score and how many threads to use;
 * they return a status instead of hiding a failure in the results.
 *
 * An entry may start threads of its own (request.threads), which share the
 * call's one copy of the inputs. Every result is the same to the bit for any
 * number of threads, any subset or split of the items, and from every host.
 */
#ifndef TOVI_EXT_H
#define TOVI_EXT_H

#include "tovi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What an entry returns. On anything but TOVI_OK the outputs hold no
 * result and must not be read as one. */
enum {
    TOVI_OK = 0,
    TOVI_NO_MEMORY = 1, /* working memory could not be obtained */
    TOVI_CANCELLED = 2, /* *cancel was set before the last item was done */
    TOVI_INVALID = 3    /* the request cannot be served as given */
};

/* How a representation is given. */
enum {
    /* nitem x dim coordinates, column-major: coordinate c of item i at
     * values[i + c * nitem] */
    TOVI_COORDINATES = 0,
    /* nitem x nitem dissimilarities, column-major: item i's dissimilarity
     * to item j at values[i + j * nitem]; row i is item i's view, so the
     * matrix need not be symmetric, and the diagonal is used as given */
    TOVI_SQUARE = 1,
    /* the upper triangle row by row, nitem * (nitem - 1) / 2 values, in the
     * order of R's dist and scipy's pdist; symmetric, with a zero diagonal */
    TOVI_CONDENSED = 2,
    /* as TOVI_SQUARE, but row-major (a C-order array): item i's
     * dissimilarity to item j at values[i * nitem + j] */
    TOVI_SQUARE_BY_ROWS = 3
};

/* Dissimilarities between coordinates. 1, 2 and 3 are qtovi's metric codes
 * (any code of qtovi's other than 1 and 2 is its inner product). */
enum {
    TOVI_SQEUCLIDEAN = 1, /* squared Euclidean distance */
    TOVI_CORRELATION = 2, /* -d x Pearson's r */
    TOVI_INNER = 3,       /* the negative inner product */
    TOVI_EUCLIDEAN = 4,   /* the Euclidean distance */
    TOVI_COSINE = 5,      /* 1 - the cosine of the angle between the rows */
    TOVI_MANHATTAN = 6    /* the city-block distance */
};

/* One representation of the nitem items. */
typedef struct tovi_representation {
    const double *values; /* the caller's; never written, never copied whole
                             when it is a matrix of dissimilarities;
                             coordinates may lie at any address (they are
                             copied value by value) */
    int layout;           /* TOVI_COORDINATES, TOVI_SQUARE, TOVI_SQUARE_BY_ROWS
                             or TOVI_CONDENSED */
    int dim;              /* coordinates per item (TOVI_COORDINATES only) */
    int metric;           /* TOVI_SQEUCLIDEAN ... (TOVI_COORDINATES only) */
} tovi_representation;

typedef struct tovi_request {
    int nitem;             /* items in both representations, 1 or more */
    tovi_representation x; /* the reference */
    tovi_representation y; /* the embedding */
    int complete;          /* as qtovi's: 0 lets -1e20 mark a missing coordinate */
    /* NULL: every item, in order (nlisted is then not read). Else nlisted
     * (0 or more) distinct items, each 0 .. nitem-1, in any order: result
     * row r is item items[r], scored against all nitem items in their
     * original order, with the bits of its row in a call for every item.
     * An item listed twice, or out of range, gives TOVI_INVALID. */
    const int *items;
    int nlisted;
    /* Threads to compute on, the caller's included (1 or more). The entry
     * starts threads - 1 of its own (fewer when there are fewer passes of
     * eight items than threads) and joins them before it returns; they
     * share one copy of the inputs. A thread that cannot be started leaves
     * its share to the others: the result is the same. Hosts cap this at
     * the cores they may use. */
    int threads;
    /* NULL, or a flag the caller may set (to nonzero) from another thread
     * while the entry runs. It is read atomically between passes of eight
     * items: every thread stops at the end of its pass, and the entry
     * returns TOVI_CANCELLED, unless the last item was already done. Only
     * read. */
    const volatile int *cancel;
    /* NULL, or the number of result rows done so far: set to 0 first, then
     * raised atomically after every row while the entry runs, for a
     * progress display that another thread reads (atomically, e.g. with
     * __atomic_load_n). It changes no result. */
    long long *done;
} tovi_request;

/* The result rows (nrow = nlisted, or nitem without a list) of qtovi for
 * this request, written (not accumulated) into score, nrow x nfrac,
 * column-major: the row of result r and frac[k] at score[r + k * nrow].
 * nbhd is qtovi's 1 (near), 2 (far) or 3 (either); frac may be NULL when
 * nfrac or nrow is 0, and score too.
 *
 * Returns TOVI_OK with the result; TOVI_NO_MEMORY (every cell NaN) when
 * working memory could not be obtained; TOVI_CANCELLED (every cell NaN)
 * when *cancel was set in time; TOVI_INVALID, with nothing written, for a
 * request that cannot be served (see the fields, the layouts and the
 * metrics). Working memory: one copy of each representation given as
 * coordinates, shared by the threads, and per thread the rows of a pass and
 * the sort's scratch (about 180-200 bytes per item). */
TOVI_API int tovi_score(const tovi_request *request, const double *frac, int nfrac, int nbhd, double *score);

/* Quality measures over the same ranking: for every neighbourhood size K
 * = 1 .. max_k (1 <= max_k <= nitem - 2) the integer sums over the
 * request's items of t_i(K), c_i(K) and o_i(K) (README: trustworthiness,
 * continuity and the shared neighbours), ADDED into sums, max_k x 3,
 * column-major: sums[(K-1) + m * max_k] for m = 0 (t), 1 (c), 2 (o).
 * Calls on disjoint item lists that together list every item add up to the
 * sums of one call for all items, in any order. On anything but TOVI_OK
 * sums are left as they were.
 * With nk > 0, the values of every result row at the sizes k[0 .. nk-1]
 * (each 1 .. nitem - 2) are written into per_item, nrow x (4 * nk),
 * column-major: measure m at size k[q] for result r at
 * per_item[r + (m * nk + q) * nrow], m = 0 trustworthiness, 1 continuity,
 * 2 q_nx, 3 qtovi's near score at k neighbours. per_item and k may be NULL
 * when nk is 0.
 * Needs 3 <= nitem <= 2 000 000 (the sums' 64-bit bound); takes every
 * layout and metric that tovi_score takes. */
TOVI_API int tovi_quality(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                          double *per_item);

/* The curves from the sums of all nitem items: curves, max_k x 5,
 * column-major, curves[(K-1) + m * max_k] for m = 0 trustworthiness,
 * 1 continuity, 2 Q_NX, 3 R_NX, 4 LCMC. Returns the area under R_NX over
 * log K when max_k = nitem - 2, else NaN (also, with nothing written, for
 * arguments out of range). */
TOVI_API double tovi_quality_curves(int nitem, int max_k, const long long *sums, double *curves);

/* A fixed English sentence for a status, for hosts to show. */
TOVI_API const char *tovi_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif
