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
    TOVI_MANHATTAN = 6,   /* the city-block distance */
    TOVI_CHEBYSHEV = 7    /* the largest difference of one coordinate */
};

/* One representation of the nitem items. */
typedef struct tovi_representation {
    const double *values; /* the caller's; never written, never copied whole
                             when it is a matrix of dissimilarities;
                             coordinates may lie at any address (they are
                             copied value by value) */
    int layout;           /* TOVI_COORDINATES, TOVI_SQUARE, TOVI_CONDENSED or
                             TOVI_SQUARE_BY_ROWS */
    int dim;              /* coordinates per item (TOVI_COORDINATES only) */
    int metric;           /* TOVI_SQEUCLIDEAN ... (TOVI_COORDINATES only) */
} tovi_representation;

typedef struct tovi_request {
    int nitem;             /* items in both representations, 1 to
                              tovi_max_items() (more: TOVI_INVALID) */
    tovi_representation x; /* the reference */
    tovi_representation y; /* the embedding */
    int complete;          /* as qtovi's: 0 lets -1e20 mark a missing coordinate */
    /* NULL: every item, in order (nlisted is then not read). Else nlisted
     * (0 or more) distinct items, each 0 .. nitem-1, in any order: result
     * row r is item items[r], scored against all nitem items in their
     * original order, with the bits of its row in a call for every item.
     * An item listed twice, or out of range, gives TOVI_INVALID. (An empty
     * list gives no rows; tovi_check_request refuses it, as hosts do.) */
    const int *items;
    int nlisted;
    /* Threads to compute on, the caller's included (1 or more). The entry
     * starts threads - 1 of its own (fewer when there are fewer passes
     * than threads: eight items each, or tiles of up to 64 where long rows
     * are made a block at a time) and joins them before it returns; they
     * share one copy of the inputs. A thread that cannot be started leaves
     * its share to the others: the result is the same. Hosts cap this at
     * the cores they may use. */
    int threads;
    /* NULL, or a flag the caller may set (to nonzero) from another thread
     * while the entry runs. It is read atomically between passes (of eight
     * items, or tiles of up to 64): every thread stops at the end of its
     * pass, and the entry returns TOVI_CANCELLED, unless the last item was
     * already done. Only read. */
    const volatile int *cancel;
    /* NULL, or the number of result rows done so far: set to 0 first, then
     * raised atomically after every row while the entry runs, for a
     * progress display that another thread reads (atomically, e.g. with
     * __atomic_load_n). It changes no result. */
    long long *done;
} tovi_request;

/* Which neighbours count (qtovi's nbhd). */
enum {
    TOVI_NEAR = 1,       /* the t nearest, the item itself excluded */
    TOVI_FAR = 2,        /* the t farthest */
    TOVI_NEAR_OR_FAR = 3 /* either window */
};

/* The result rows (nrow = nlisted, or nitem without a list) of qtovi for
 * this request, written (not accumulated) into score, nrow x nfrac,
 * column-major: the row of result r and frac[k] at score[r + k * nrow].
 * nbhd is TOVI_NEAR, TOVI_FAR or TOVI_NEAR_OR_FAR; frac may be NULL when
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

/* The shapes of the quality measures' outputs: sums per K, curves per K,
 * and measures per item and requested size. */
#define TOVI_QUALITY_SUMS 7     /* t, c, o, and the two MRRE sums in two parts each */
#define TOVI_QUALITY_CURVES 7   /* T, C, Q_NX, R_NX, LCMC, MRRE false and lost */
#define TOVI_QUALITY_PER_ITEM 5 /* T, C, q_nx, the near score and the tie flag */
#define TOVI_QUALITY_SCALARS 5  /* AUC, mean R_NX, K_max, Q_local, Q_global */

/* Quality measures over the same ranking: for every neighbourhood size K
 * = 1 .. max_k (1 <= max_k <= nitem - 2) the integer sums over the
 * request's items of t_i(K), c_i(K) and o_i(K) (docs/quality.md: trustworthiness,
 * continuity and the shared neighbours), and of the mean relative rank
 * errors' terms, ADDED into sums, max_k x TOVI_QUALITY_SUMS, column-major:
 * sums[(K-1) + m * max_k] for m = 0 (t), 1 (c), 2 (o), 3 and 4 the MRRE
 * false neighbours' sum in whole units and in units of 2^-42 (below 2^42
 * once the call has added it: it carries into the whole units), 5 and 6
 * the lost neighbours' likewise. Each MRRE term is its quotient as a double,
 * cut toward zero to 2^-42, so that the columns are integers too.
 * Calls on disjoint item lists that together list every item add up to the
 * sums of one call for all items, in any order: each call into the same
 * sums, or each into sums of its own added up by tovi_quality_add_sums
 * (added column by column without it, the 2^-42 columns may exceed 2^42
 * and differ from one call's, which tovi_quality_curves takes as the same
 * values). On anything but TOVI_OK sums are left as they were.
 * With nk > 0, the values of every result row at the sizes k[0 .. nk-1]
 * (each 1 .. nitem - 2) are written into per_item, nrow x
 * (TOVI_QUALITY_PER_ITEM * nk), column-major: measure m at size k[q] for
 * result r at per_item[r + (m * nk + q) * nrow], m = 0 trustworthiness,
 * 1 continuity, 2 q_nx, 3 qtovi's near score at k neighbours, 4 the tie
 * flag: 1 when the item's k-th and (k+1)-th nearest others are not
 * strictly ordered in the reference or in the embedding (equal, or NaN),
 * so that which of them is in the neighbourhood depends on the order of
 * the rows, else 0. per_item and k may be NULL when nk is 0.
 * Needs 3 <= nitem <= tovi_quality_max_items() (the sums' 64-bit bound);
 * takes every layout and metric that tovi_score takes. Sizes given twice
 * are served (each gets its columns); tovi_check_request refuses them. */
TOVI_API int tovi_quality(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                          double *per_item);

/* Adds the sums of one call (part, max_k x TOVI_QUALITY_SUMS, as
 * tovi_quality gives them) into total, so that calls on disjoint item
 * lists add up to the very integers of one call for all of them, in any
 * order: column by column, each MRRE fraction then carried into its whole
 * units. Returns TOVI_OK, or TOVI_INVALID with nothing changed. */
TOVI_API int tovi_quality_add_sums(int max_k, const long long *part, long long *total);

/* The curves from the sums of all nitem items: curves, max_k x
 * TOVI_QUALITY_CURVES, column-major, curves[(K-1) + m * max_k] for m = 0
 * trustworthiness, 1 continuity, 2 Q_NX, 3 R_NX, 4 LCMC, 5 MRRE of the
 * false neighbours (those near in the embedding, weighed by their reference
 * places), 6 MRRE of the lost ones. Returns the area under R_NX over log K
 * when max_k = nitem - 2, else NaN (also, with nothing written, for
 * arguments out of range). The MRRE are within 1e-12 of their exact
 * values. */
TOVI_API double tovi_quality_curves(int nitem, int max_k, const long long *sums, double *curves);

/* The figures of the whole curves, from the sums of all nitem items with
 * max_k = nitem - 2, into scalars[0 .. TOVI_QUALITY_SCALARS-1]: 0 the AUC
 * (as tovi_quality_curves returns it), 1 the mean of R_NX over K = 1 ..
 * n - 2, 2 K_max, the smallest K with the largest LCMC(K), 3 Q_local, the
 * mean of Q_NX over K = 1 .. K_max, 4 Q_global, its mean over K_max + 1 ..
 * n - 1 with Q_NX(n - 1) = 1. With a smaller max_k all five are NaN.
 * Returns TOVI_OK, or TOVI_INVALID with nothing written for arguments out
 * of range. */
TOVI_API int tovi_quality_scalars(int nitem, int max_k, const long long *sums, double *scalars);

/* What a random embedding scores on average (one whose ranking of each
 * item's neighbours is independent of the reference's), in the layout of
 * tovi_quality_curves: T = C = 1 - (n-1-K)(n-K) / ((n-1)(2n-3K-1)) for
 * 2K < n, else (n-1-K) / (n-1); Q_NX = K / (n-1); R_NX = LCMC = 0, each
 * the exact expectation rounded once; both MRRE sum_{s<=K} A(s) /
 * ((n-1) sum_{k<=K} |n-2k+1| / k) with A(s) = sum_{r=1..n-1} |r-s| / r,
 * a reference line's precision (5.6e-15 relative at n = 3000). The hosts draw it as
 * the reference line of their plots. Returns the AUC (0) when max_k =
 * nitem - 2, else NaN (also, with nothing written, for arguments out of
 * range, as tovi_quality_curves). */
TOVI_API double tovi_quality_random(int nitem, int max_k, double *curves);

/* ---- Each item's nearest ---------------------------------------------
 * For each result row (the request's items, or every item in order), its k
 * nearest other items in the reference, x_nearest, and in the embedding,
 * y_nearest: the items at places 1 .. k of its row with the item itself
 * taken out, nearest first, in the order of the ranking that tovi_quality
 * reads, ties in that ranking's fixed order. They are N_X^k(j) and N_Y^k(j)
 * of docs/quality.md, so that an item's neighbours in one list and not the
 * other are those that its trustworthiness and continuity count. 0-based
 * item indices, nrow x k, row by row: result r's list at [r * k .. r * k +
 * k). Either array may be NULL (not written); with both NULL the call only
 * checks the request. Needs 2 <= nitem <= tovi_max_items() and 1 <= k <=
 * nitem - 1; takes every layout and metric that tovi_score takes, threads,
 * cancel and done as it does. Returns TOVI_OK; TOVI_NO_MEMORY or
 * TOVI_CANCELLED with every entry -1; TOVI_INVALID with nothing written.
 * Working memory: as tovi_quality's, without its sums. */
TOVI_API int tovi_nearest(const tovi_request *request, int k, int *x_nearest, int *y_nearest);

/* ---- The curves from a sample of the items --------------------------
 * A simple random sample of m of the nitem items, each ranked against all
 * nitem exactly, estimates every curve and figure with a standard error
 * (docs/quality.md): each curve is a mean over the items of one term per
 * item, so the sample's curve is that mean over the sampled items, and its
 * standard error sqrt((1 - m/n) s^2 / m), s^2 the sampled terms' variance
 * (divisor m - 1): 0 when m = n, where the curves are those of every item
 * to the bit. */

/* m distinct items of nitem (0 <= m <= nitem <= tovi_max_items()), drawn
 * from seed, into items[0 .. m-1] in ascending order: the m items whose
 * keys, SplitMix64's output function of seed and the item's 0-based place
 * (seed + 0x9e3779b97f4a7c15 (place + 1), mixed), are smallest, a tie of
 * keys going to the smaller place. Every set of m items is equally likely;
 * the same items for a seed in every host. Returns TOVI_OK, TOVI_NO_MEMORY
 * (items not written) or TOVI_INVALID. */
TOVI_API int tovi_sample_items(long long nitem, long long m, unsigned long long seed, int *items);

/* The curves and figures from the request's items (request->items: the
 * sample, at least 2, as tovi_sample_items draws them; NULL: every item),
 * each ranked against all nitem: curves and curves_se, max_k x
 * TOVI_QUALITY_CURVES in the layout of tovi_quality_curves, the estimates
 * and their standard errors; scalars and scalars_se, TOVI_QUALITY_SCALARS
 * each in the order of tovi_quality_scalars (all NaN unless max_k =
 * nitem - 2; those of K_max, Q_local and Q_global from a grouped
 * jackknife over the sampled items, docs/quality.md). per_item, k and nk as
 * tovi_quality's, one row per sampled item; sums (may be NULL) gets the
 * sampled items' sums ADDED, as tovi_quality adds them. Threads, cancel and
 * done as tovi_quality's. Returns TOVI_OK, TOVI_NO_MEMORY, TOVI_CANCELLED or
 * TOVI_INVALID (also for a list of fewer than 2 items); on anything but
 * TOVI_OK nothing is a result. Memory: tovi_quality's, and per thread 72
 * bytes per K, and once 160 bytes per K (the jackknife's 20 groups). */
TOVI_API int tovi_quality_sample(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                                 double *per_item, double *curves, double *curves_se, double *scalars,
                                 double *scalars_se);

/* ---- The Shepard diagram ---------------------------------------------
 * Over the pairs i < j, d_X and d_Y the two sides' dissimilarities: for
 * coordinates the metric's (TOVI_EUCLIDEAN the distance itself, not its
 * square; TOVI_CORRELATION 1 - r), for a matrix its entries as given (row
 * i's view, values[i + j * nitem] of TOVI_SQUARE, for each pair). A pair
 * whose d_X or d_Y is NaN or infinite is left out of every figure and
 * counted in left_out. NaN marks a figure that the pairs do not define (a
 * zero denominator, fewer than two pairs, a side of one value only), and
 * also one whose sums of squares leave the doubles' range: dissimilarities
 * beyond about 1e154, or all below about 1e-154, can give NaN stress, scale
 * and r where the exact figure exists (rho and the counts are unaffected). */
typedef struct tovi_shepard_figures {
    double normalized_stress;       /* sum (d_X - d_Y)^2 / sum d_X^2 */
    double scale_normalized_stress; /* the same with d_Y scaled by `scale` */
    double scale;                   /* the best scale of d_Y: sum d_X d_Y / sum d_Y^2 */
    double pearson_r;               /* Pearson's r of d_X and d_Y */
    double spearman_rho;            /* Spearman's rho, tied values taking their mean rank */
    long long pairs;                /* the pairs of every figure but rho */
    long long left_out;             /* pairs left out for a value not finite */
    long long spearman_pairs;       /* the pairs that rho is computed over */
    int spearman_sampled;           /* 1 when those are a sample (see tovi_shepard) */
    double x_low, x_high;           /* the range of d_X over the pairs (the histogram's) */
    double y_low, y_high;           /* and of d_Y; NaN without pairs */
} tovi_shepard_figures;

/* The default of max_pairs (50 000 000), and its largest value (2^30). */
TOVI_API long long tovi_shepard_default_max_pairs(void);
TOVI_API long long tovi_shepard_most_pairs(void);

/* The figures of the Shepard diagram of request (every item: items must be
 * NULL; nitem 2 or more) into *figures. Every figure but rho
 * is one streaming pass over all pairs, summed with compensation block of
 * rows by block in a fixed order. rho takes all pairs when there are at
 * most max_pairs (0 .. tovi_shepard_most_pairs(); 0 skips it, NaN), else a
 * sample: each pair kept by itself with probability max_pairs / pairs,
 * decided by a hash of seed and the pair's place (the same pairs for a
 * seed in every host), so about max_pairs pairs (spearman_pairs says how
 * many). With nbins > 0 (at most 1024), histogram (nbins x nbins,
 * column-major: d_X's bin bx and d_Y's by at histogram[bx + by * nbins])
 * gets the exact count of pairs in each cell of nbins equal bins over
 * [x_low, x_high] by nbins over [y_low, y_high] (the top value in the last
 * bin), in a second pass. Threads as tovi_score's (request.threads);
 * *done rises to nitem per pass. Memory: per thread 16 rows of nitem
 * values and the histogram, and 16 bytes per pair that rho reads. The
 * result is the same to the bit for any thread count. Returns TOVI_OK,
 * TOVI_NO_MEMORY, TOVI_CANCELLED (figures and histogram not written) or
 * TOVI_INVALID. */
TOVI_API int tovi_shepard(const tovi_request *request, long long max_pairs, unsigned long long seed, int nbins,
                          long long *histogram, tovi_shepard_figures *figures);

/* ---- The neighbourhood hit with class labels -------------------------
 * Of each item's K nearest, the share of its own class: in the embedding
 * (N_Y^K) and in the reference (N_X^K, the ceiling the reference itself
 * reaches), over the same ranking and tie order as tovi_quality. */

/* The class code of an item without a label. Classes are 0 or more. */
#define TOVI_NO_LABEL (-1)
/* The hit curves: 0 in the embedding, 1 in the reference. */
#define TOVI_HIT_CURVES 2

typedef struct tovi_class_labels {
    /* nitem class codes, each 0 or more, or TOVI_NO_LABEL: an item without
     * a label adds no hits of its own (its per-item values are NaN) and as
     * a neighbour is never a hit */
    const int *codes;
    /* max_k x 2, column-major, ADDED into: over the request's labelled
     * items, the number of neighbours that share the item's class among
     * its K nearest in the embedding, hits[K-1], and in the reference,
     * hits[max_k + K-1]; integers that add up across calls on disjoint
     * item lists as the quality sums do */
    long long *hits;
    /* NULL when nk is 0; else nrow x (2 * nk), column-major: for result r
     * at size k[q], the share of its k nearest in its class, in the
     * embedding at per_item[r + q * nrow], in the reference at
     * per_item[r + (nk + q) * nrow] */
    double *per_item;
} tovi_class_labels;

/* tovi_quality, and with labels non-NULL the neighbourhood hit in the same
 * pass over the items (labels NULL: tovi_quality itself). TOVI_INVALID
 * also for a code below TOVI_NO_LABEL, or hits NULL, or per_item NULL
 * with nk > 0. On anything but TOVI_OK neither sums nor hits change. */
TOVI_API int tovi_quality_labelled(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                                   double *per_item, const tovi_class_labels *labels);

/* The labelled items among nitem codes; -1 when a code is neither a class
 * nor TOVI_NO_LABEL. Hosts refuse labels that label no item, and say how
 * many items have none. */
TOVI_API long long tovi_labelled_items(long long nitem, const int *codes);

/* The hit curves from the counts over all items: curves, max_k x 2,
 * column-major, curves[(K-1) + s * max_k] = hits[(K-1) + s * max_k] /
 * (labelled * K), s = 0 the embedding's neighbourhood hit, 1 the
 * reference's. Returns TOVI_OK, or TOVI_INVALID with nothing written when
 * labelled or max_k lies outside 1 .. tovi_quality_max_items() or an array
 * is NULL. */
TOVI_API int tovi_hit_curves(long long labelled, int max_k, const long long *hits, double *curves);

/* ---- Several embeddings against one reference -----------------------
 * The results of tovi_score, tovi_quality and tovi_quality_labelled for
 * each of nembedding (1 or more) embeddings against the one reference
 * request->x, in one pass over the items: each item's reference row, its
 * scan for the selection and its ranks are made once and serve every
 * embedding. request->y is not read; every other field reads as in the
 * single calls, and embedding e's result is, to the bit, that of the single
 * call with request->y = embeddings[e] (the embeddings may differ in layout,
 * dimension and metric). The outputs are the single calls', one block per
 * embedding, embedding e's at block e. One embedding that its single call
 * would refuse refuses the whole call (TOVI_INVALID, nothing written or
 * added); TOVI_NO_MEMORY and TOVI_CANCELLED leave every block as the
 * single calls leave theirs. *request->done rises to nrow, an item done
 * once every embedding has it. Working memory: the single call's for the
 * reference, and per embedding its copy (coordinates), and per thread its
 * workers' scratch. Where rows are too long for the cache (from about
 * 65 000 items, where the single calls take tiles by blocks), each tile of
 * items goes through the embeddings one after another instead, as their
 * single calls take it: no row is shared then, and none is held whole. */

/* score: nembedding blocks of nrow x nfrac, embedding e's from
 * score + e * nrow * nfrac. */
TOVI_API int tovi_score_embeddings(const tovi_request *request, const tovi_representation *embeddings, int nembedding,
                                   const double *frac, int nfrac, int nbhd, double *score);

/* sums: nembedding blocks of max_k x TOVI_QUALITY_SUMS, ADDED into,
 * embedding e's from sums + e * max_k * TOVI_QUALITY_SUMS; per_item
 * (nk > 0): nembedding blocks of nrow x (TOVI_QUALITY_PER_ITEM * nk),
 * embedding e's from per_item + e * nrow * TOVI_QUALITY_PER_ITEM * nk.
 * labels: NULL (tovi_quality), or nembedding labels, labels[e] read for
 * embedding e as tovi_quality_labelled reads its labels. */
TOVI_API int tovi_quality_embeddings(const tovi_request *request, const tovi_representation *embeddings,
                                     int nembedding, int max_k, const int *k, int nk, long long *sums,
                                     double *per_item, const tovi_class_labels *labels);

/* A fixed English sentence for a status, for hosts to show. */
TOVI_API const char *tovi_status_text(int status);

/* ---- The host contract ----------------------------------------------
 * The rules that every host applies before it calls an entry, in one
 * place: hosts call these (or read the constants) instead of writing them
 * again, and keep only their own wording and types. None keeps state. */

/* The coordinate value that marks a missing coordinate when complete is 0.
 * Hosts write it wherever their own input says "missing" (NA, NaN, an
 * empty field) and read a value already holding it as missing too. */
#define TOVI_MISSING_CODE (-1e20)
/* The neighbour count when the caller names no size (or n - 1, or n - 2
 * for the quality measures, when that is fewer). */
#define TOVI_DEFAULT_K 10

/* TOVI_MISSING_CODE, for hosts that read no C header. */
TOVI_API double tovi_missing_code(void);
/* Nonzero when v marks a missing coordinate: within 1e-12 of the code
 * (no other double lies that near); NaN is a present value. */
TOVI_API int tovi_is_missing(double v);

/* The most items a request may have: the ranking's work stack holds rows
 * of fewer (2^28 - 1), and a longer row would end the process. */
TOVI_API int tovi_max_items(void);
/* The most items of the quality measures, whose integer sums stay exact in
 * 64 bits up to there (2 000 000). */
TOVI_API int tovi_quality_max_items(void);

/* What a size check is for. The score takes 1 .. n - 1 neighbours; the
 * quality measures 1 .. n - 2 (an item's row without itself needs one
 * more item left out). */
enum { TOVI_FOR_SCORE = 0, TOVI_FOR_QUALITY = 1 };

/* The fewest items a purpose needs: 2 for the score, 3 for the quality
 * measures. */
TOVI_API int tovi_min_items(int purpose);
/* The largest usable size of n items: n - 1, or n - 2 for the quality
 * measures (0 when there is none). */
TOVI_API long long tovi_largest_k(long long nitem, int purpose);
/* min(TOVI_DEFAULT_K, tovi_largest_k(nitem, TOVI_FOR_SCORE)). */
TOVI_API long long tovi_default_k(long long nitem);

/* The neighbours that the entries take for a fraction f of n items:
 * trunc(n * f), the product rounded to double first. 0 for a negative or
 * NaN product; a product beyond any count is held at 9.2e18. */
TOVI_API long long tovi_neighbours(double fraction, long long nitem);
/* The fraction passed for a count k of n items: the smallest double f from
 * k / n upwards with n * f >= k (k / n is rounded, and n times it can land
 * one unit below k, which the truncation would make k - 1). */
TOVI_API double tovi_count_to_fraction(long long k, long long nitem);
/* Nonzero when a size of this many neighbours can be scored: 1 .. n - 1. */
TOVI_API int tovi_size_ok(long long neighbours, long long nitem);

/* The threads for a request, as scikit-learn's n_jobs reads it: a positive
 * count is that many; -1 every usable core; -k all but k - 1 of them (at
 * least one). Capped at the usable cores (more only share them and each
 * costs memory) and at the rows (a thread takes whole items). 0 asks for
 * no threads: the result is 0, which hosts refuse. */
TOVI_API long long tovi_thread_count(long long requested, long long usable, long long nrow);
/* The cores this process may run on, which a CPU mask (taskset, a
 * container's quota) may make fewer than the machine has. */
TOVI_API long long tovi_usable_cores(void);

/* The first item of piece p of `pieces` near-equal contiguous ranges of
 * 0 .. nitem (tovi_parallel.hpp's range_start), so that every host splits
 * a call alike. */
TOVI_API long long tovi_range_start(long long nitem, long long pieces, long long p);

/* TOVI_QUALITY_SUMS, TOVI_QUALITY_CURVES and TOVI_QUALITY_PER_ITEM, for
 * hosts that read no C header. */
TOVI_API void tovi_quality_shapes(int *sums, int *curves, int *per_item);

/* The metrics by name: the code of a name ("euclidean", "sqeuclidean",
 * "correlation", "inner", "cosine", "manhattan", ...), 0 for a name not
 * known; the name of a code, NULL for a code not known; and the names in
 * the order hosts offer them (the default first), NULL past the last.
 * "precomputed" is no metric: it is a layout, which hosts name. */
TOVI_API int tovi_metric_code(const char *name);
TOVI_API const char *tovi_metric_name(int code);
TOVI_API const char *tovi_metric_name_at(int index);

/* The first entry of a matrix of dissimilarities (layout TOVI_SQUARE,
 * TOVI_SQUARE_BY_ROWS or TOVI_CONDENSED, nitem items) that is no finite
 * number: NaN, an infinity, or TOVI_MISSING_CODE (only coordinates can be
 * missing, and a NaN or infinite dissimilarity has no rank of its own: the
 * sort would place it where its comparisons happen to leave it). Returns 1
 * with *row and *column (0-based; either may be NULL) of the first such
 * entry in the order of rows, row i before row i + 1 and column j before
 * j + 1 within a row (of a condensed matrix, the pairs i < j in its order);
 * 0 when every entry is a finite number, or for coordinates and NULL
 * values. Hosts refuse a matrix with such an entry, naming it. It reads
 * every entry once; tovi_check_request reads no values. */
TOVI_API int tovi_invalid_entry(const tovi_representation *rep, int nitem, long long *row, long long *column);

/* Columns read as coordinates that look like item ids instead, which hosts
 * warn of (a warning: they are still scored as coordinates). A name is
 * id-like when, blanks at its ends aside and in any case, it is "id",
 * "ids", "idx", "index", "rownames", "row.names", "row_names",
 * "unnamed: 0" (pandas' name for an index read back from a file) or "...1"
 * (readr's), starts with "id" and a separator (_ . - or a blank) or ends
 * with a separator and "id", or ends with "Id" or "ID" after a lower-case
 * letter or a digit ("cellID"); "lipid" and "idea" are not. A first
 * column of a table of at least 2 columns and 3 rows is id-like when it
 * holds whole numbers (none missing) in strictly increasing order. */
TOVI_API int tovi_id_like_name(const char *name);
TOVI_API int tovi_id_like_first_column(const double *values, long long nitem, long long ncol);

/* What a metric says over few coordinates, which hosts warn of: for
 * correlation over 1 coordinate TOVI_METRIC_UNDEFINED (a row of one value
 * has no spread: every dissimilarity is NaN and the ranks are the sort's
 * order alone), over 2 TOVI_METRIC_SIGN_ONLY (any two rows correlate at +1
 * or -1, so the ranks come from rounding); else TOVI_METRIC_FINE. */
enum { TOVI_METRIC_FINE = 0, TOVI_METRIC_UNDEFINED = 1, TOVI_METRIC_SIGN_ONLY = 2 };
TOVI_API int tovi_metric_degenerate(int metric, int dim);

/* What tovi_check_request finds wrong, the first it meets. */
enum {
    TOVI_FAULT_NONE = 0,
    TOVI_FAULT_TOO_FEW_ITEMS = 1,   /* below tovi_min_items */
    TOVI_FAULT_TOO_MANY_ITEMS = 2,  /* beyond tovi_max_items (or the quality limit) */
    TOVI_FAULT_LAYOUT = 3,          /* side `at`: a layout not known */
    TOVI_FAULT_METRIC = 4,          /* side `at`: a metric not known */
    TOVI_FAULT_NO_COORDINATES = 5,  /* side `at`: coordinates of dimension below 1 */
    TOVI_FAULT_NO_VALUES = 6,       /* side `at`: values NULL */
    TOVI_FAULT_MISSING_METRIC = 7,  /* side `at`: a metric that hosts do not offer with missing
                                       values (the inner product) while complete is 0 */
    TOVI_FAULT_NO_SIZES = 8,        /* no size given where one is needed */
    TOVI_FAULT_SIZE_NONE = 9,       /* size `at` takes no neighbour */
    TOVI_FAULT_SIZE_TOO_LARGE = 10, /* size `at` takes more than tovi_largest_k */
    TOVI_FAULT_SIZE_REPEATED = 11,  /* size `at` takes the neighbours of size `other` */
    TOVI_FAULT_MAX_K = 12,          /* max_k outside 1 .. n - 2 */
    TOVI_FAULT_NO_ITEMS = 13,       /* an item list with no item */
    TOVI_FAULT_ITEM_RANGE = 14,     /* listed item `at` outside 0 .. n - 1 */
    TOVI_FAULT_ITEM_REPEATED = 15,  /* listed item `at` repeats listed item `other` */
    TOVI_FAULT_THREADS = 16,        /* threads below 1 */
    TOVI_FAULT_NEIGHBOURS = 17,     /* nbhd not TOVI_NEAR, TOVI_FAR or TOVI_NEAR_OR_FAR */
    TOVI_FAULT_SAMPLE = 18          /* a sample's size outside its purpose's range (tovi_check_sample) */
};

/* The neighbourhoods by name, as hosts offer them: "near" TOVI_NEAR, "far"
 * TOVI_FAR, "both" TOVI_NEAR_OR_FAR; 0 for a name not known, NULL past
 * the last name. */
TOVI_API int tovi_nbhd_code(const char *name);
TOVI_API const char *tovi_nbhd_name_at(int index);

/* A fault's name as hosts' tests and tables write it ("none",
 * "too_few_items", ..., the enum's names in lower case without
 * TOVI_FAULT_); NULL for a fault not known. */
TOVI_API const char *tovi_fault_name(int fault);

/* What a whole request asks for beyond tovi_request. */
typedef struct tovi_check {
    int purpose;                /* TOVI_FOR_SCORE or TOVI_FOR_QUALITY */
    const long long *neighbours; /* each size's neighbours: a count k, or
                                   tovi_neighbours of a fraction */
    int nsize;
    int nbhd;                   /* the score's neighbours (TOVI_NEAR ...) */
    int max_k;                  /* the quality curves' last K; 0: not checked */
} tovi_check;

/* The verdict: a fault and where it lies (a side 0 reference / 1
 * embedding, a size's or a listed item's index; -1 when none), and an
 * English sentence that a host may show as it is. */
typedef struct tovi_finding {
    int fault;
    long long at, other;
    char message[200];
} tovi_finding;

/* The size checks alone, for hosts that resolve the sizes before they
 * have the data in the request's form: check->purpose, neighbours, nsize
 * and max_k for nitem items. Returns TOVI_OK or TOVI_INVALID with
 * *finding (TOVI_FAULT_NO_SIZES, _SIZE_NONE, _SIZE_TOO_LARGE,
 * _SIZE_REPEATED or _MAX_K). */
TOVI_API int tovi_check_sizes(long long nitem, const tovi_check *check, tovi_finding *finding);

/* Checks a whole request before it is made: its items (at least
 * tovi_min_items, at most the limit of its purpose), each side's layout,
 * metric, dimension and values, a metric that cannot take missing values
 * (with complete 0: TOVI_INNER, which the module would compare by
 * correlation instead), the sizes (1 .. tovi_largest_k, each
 * number of neighbours once), max_k, the item list (when items is not
 * NULL: at least one item, each in range and once) and the threads.
 * Returns TOVI_OK, or TOVI_INVALID with *finding saying why (finding may
 * be NULL). The same rule for every host, so that every host refuses the
 * same requests. */
TOVI_API int tovi_check_request(const tovi_request *request, const tovi_check *check, tovi_finding *finding);

/* The size check of a sample of m of nitem items, with the purpose's rule:
 * the score takes 1 .. nitem, the quality measures 2 .. nitem (a standard
 * error needs two items). Returns TOVI_OK, or TOVI_INVALID with *finding
 * (TOVI_FAULT_SAMPLE and a sentence; finding may be NULL). The draw itself is
 * tovi_sample_items. */
TOVI_API int tovi_check_sample(long long nitem, long long m, int purpose, tovi_finding *finding);

/* ---- Pairing the two sides, and hints about what a side is ----------
 * How the rows of the two sides are paired, from whether each side names
 * its items (a names column or header, a pandas index other than the
 * default RangeIndex in order, R row names other than automatic ones, a
 * matrix's row or column labels) and whether the caller asked to align
 * them. */
enum {
    TOVI_PAIR_BY_POSITION = 0, /* neither side names its items: row i with row i, silently */
    TOVI_PAIR_BY_NAME = 1,     /* both do: matched by name (align reorders the embedding) */
    TOVI_PAIR_BY_POSITION_WARNED = 2, /* one side does: row i with row i, with a warning that
                                         says so ("paired by position") */
    TOVI_PAIR_REFUSED = 3      /* align asked while a side names no items */
};
/* The pairing for sides that name their items or not (nonzero: named) and
 * align asked or not. *unnamed (may be NULL) gets the side that names no
 * items: 0 the reference, 1 the embedding, 2 both, -1 neither. */
TOVI_API int tovi_pairing(int reference_named, int embedding_named, int align, int *unnamed);

/* Nonzero when values given as coordinates (nitem x dim, column-major,
 * missing coordinates marked) look like a square matrix of dissimilarities:
 * nitem == dim and either labels_match (the host found the column labels to
 * be the row labels, in any order) or, from 3 items, a symmetric matrix
 * with a zero diagonal and an entry other than 0. Hosts then warn, naming
 * their way to give a matrix; the values are scored as given. */
TOVI_API int tovi_looks_like_matrix(const double *values, long long nitem, long long dim, int labels_match);

/* Nonzero when a square matrix of dissimilarities (TOVI_SQUARE or
 * TOVI_SQUARE_BY_ROWS, nitem x nitem) looks like similarities: in every
 * row the diagonal is at least every other entry, and above the row's
 * smallest (NaN entries are passed over). Hosts then warn that
 * dissimilarities are expected; the matrix is scored as given. A
 * condensed matrix has a zero diagonal and never looks so. */
TOVI_API int tovi_looks_like_similarities(const double *values, long long nitem, int layout);

/* ---- The report page's plotting script ------------------------------
 * Where a host finds plotly.js, which the report page carries inline, in
 * the same order in every host: the copy its caller names (--plotly-js,
 * plotly_js = ...), alone; else the copy that the environment variable
 * TOVI_PLOTLY_JS names, alone; else the first file that exists of the
 * system's copies, tovi_plotly_js_system_path(0, 1, ...), and then the
 * host's own plotting package's copy (Python's or R's plotly): the system's
 * come first since Debian's r-cran-plotly carries plotly.js 1.31, older
 * than the page's script needs (it has no Plotly.react). A copy named
 * by the caller or the variable that is no file is refused, never passed
 * over for another; with no copy found, the host refuses, naming the places
 * it looked. */
enum { TOVI_PLOTLY_NAMED = 1, TOVI_PLOTLY_VARIABLE = 2, TOVI_PLOTLY_SEARCHED = 3 };
/* Which of them serves, from the caller's name for a copy and the
 * variable's value (NULL or empty: not given). */
TOVI_API int tovi_plotly_js_source(const char *named, const char *variable);
/* The system's copies in the order they are tried (Debian's python3-plotly,
 * then r-cran-plotly's, for a tool that has no package of its own); NULL
 * past the last. */
TOVI_API const char *tovi_plotly_js_system_path(int index);

#ifdef __cplusplus
}
#endif

#endif
