// R's side of several embeddings against one reference: .C routines over
// the extension's tovi_score_embeddings and tovi_quality_embeddings. The
// embeddings come as one vector of their values end to end, with each one's
// layout, dimension, metric and first value (a double: a matrix of n^2
// entries passes 2^31); the outputs go back end to end, embedding by
// embedding, in the single routines' layouts.
#include <cstddef>
#include <vector>

#include "tovi_ext.h"
#include "watch.h"

namespace {

// It must differ from every status the extension can return, since both reach the caller through
// the same *status.
constexpr int no_label_status = 100;  // as quality_r.cpp's

// Builds one view per embedding into the caller's single vector. No values are copied, so that
// vector must outlive the result. first[e] is a 0-based offset counted in values, not bytes: if
// embedding 0 holds 200 values, first[1] is 200. Offsets are not checked against the vector's
// length.
std::vector<tovi_representation> embeddings_of(const double *values, int ne, const int *layout, const int *dim,
                                               const int *metric, const double *first) {
    std::vector<tovi_representation> reps;
    for (int e = 0; e < ne; ++e)
        reps.push_back({values + static_cast<std::size_t>(first[e]), layout[e], dim[e], metric[e]});
    return reps;
}

}  // namespace

extern "C" void tovi_score_embeddings_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                                        const double *yvalues, const int *ne, const int *ylayout, const int *ydim,
                                        const int *ymetric, const double *yfirst, const int *nitem,
                                        const int *complete, const double *frac, const int *nfrac, const int *nbhd,
                                        const int *items, const int *nlisted, const int *threads, const int *progress,
                                        double *score, int *status) {
    // q.y stays zeroed: the embeddings travel beside the request in reps, and only the shared
    // reference goes into it.
    tovi_request q{};
    q.nitem = *nitem;
    q.x = {xvalues, *xlayout, *xdim, *xmetric};
    q.complete = *complete;
    q.threads = *threads;
    // A negative nlisted means every item and leaves q.items null. Zero still counts as a list, an
    // empty one.
    if (*nlisted >= 0) {
        q.items = items;
        q.nlisted = *nlisted;
    }
    // No C++ exception may pass into R's C code, so anything thrown here, such as a failed
    // allocation, becomes a status.
    try {
        const std::vector<tovi_representation> reps = embeddings_of(yvalues, *ne, ylayout, ydim, ymetric, yfirst);
        // run_watched reports an interrupt through outcome, apart from the returned status, so the
        // override below must follow the call.
        Outcome outcome = Outcome::done;
        *status = run_watched(q, *nlisted >= 0 ? *nlisted : *nitem, *progress != 0, outcome, [&](const tovi_request &r) {
            // Uses r, the request run_watched hands over, rather than the q built above.
            return tovi_score_embeddings(&r, reps.data(), *ne, frac, *nfrac, *nbhd, score);
        });
        if (outcome == Outcome::interrupted) *status = TOVI_CANCELLED;
    } catch (...) {
        *status = TOVI_NO_MEMORY;
    }
}

// Scores all embeddings in one call, then derives each one's curves and figures from its own block
// of the integer sums. Block e of an output starts at e times the size of one embedding's block.
extern "C" void tovi_quality_embeddings_r(const double *xvalues, const int *xlayout, const int *xdim,
                                          const int *xmetric, const double *yvalues, const int *ne,
                                          const int *ylayout, const int *ydim, const int *ymetric,
                                          const double *yfirst, const int *nitem, const int *complete,
                                          const int *threads, const int *max_k, const int *k, const int *nk,
                                          const int *items, const int *nlisted, const int *progress, double *curves,
                                          double *auc, double *scalars, double *per_item, const int *codes,
                                          const int *use_labels, double *hit_curves, double *hit_per_item,
                                          double *hits_out, int *labelled_out, int *status) {
    tovi_request q{};
    q.nitem = *nitem;
    q.x = {xvalues, *xlayout, *xdim, *xmetric};
    q.complete = *complete;
    q.threads = *threads;
    if (*nlisted >= 0) {
        q.items = items;
        q.nlisted = *nlisted;
    }
    try {
        const std::vector<tovi_representation> reps = embeddings_of(yvalues, *ne, ylayout, ydim, ymetric, yfirst);
        const std::size_t nemb = static_cast<std::size_t>(*ne), mk = static_cast<std::size_t>(*max_k);
        // The rows actually computed: they set both the progress total and the length of a
        // per-item column.
        const long long nrow = *nlisted >= 0 ? *nlisted : *nitem;
        const std::size_t item_cells = static_cast<std::size_t>(nrow) * TOVI_QUALITY_PER_ITEM * static_cast<std::size_t>(*nk);
        // With 50 listed items and *nk = 2, each embedding takes 100 * TOVI_HIT_CURVES cells of
        // hit_per_item.
        const std::size_t hit_item_cells = static_cast<std::size_t>(nrow) * TOVI_HIT_CURVES * static_cast<std::size_t>(*nk);
        std::vector<long long> sums(TOVI_QUALITY_SUMS * mk * nemb, 0), hits(TOVI_HIT_CURVES * mk * nemb, 0);
        std::vector<tovi_class_labels> labels;
        // The class codes belong to the items, so every embedding shares them, while its hit
        // counts go to a separate block. These pointers stay valid because hits is never resized.
        for (std::size_t e = 0; e < nemb; ++e)
            labels.push_back({codes, hits.data() + e * TOVI_HIT_CURVES * mk,
                              *nk > 0 ? hit_per_item + e * hit_item_cells : nullptr});
        // Checked before the costly run. On the early return only *labelled_out and *status have
        // been written.
        if (*use_labels != 0) {
            *labelled_out = static_cast<int>(tovi_labelled_items(*nitem, codes));
            if (*labelled_out == 0) {
                *status = no_label_status;
                return;
            }
        }
        Outcome outcome = Outcome::done;
        *status = run_watched(q, nrow, *progress != 0, outcome, [&](const tovi_request &r) {
            // Null pointers switch off the optional outputs: per-item values when *nk is 0, hits
            // when no labels are used.
            return tovi_quality_embeddings(&r, reps.data(), *ne, *max_k, k, *nk, sums.data(),
                                           *nk > 0 ? per_item : nullptr, *use_labels != 0 ? labels.data() : nullptr);
        });
        if (outcome == Outcome::interrupted) *status = TOVI_CANCELLED;
        // A failed or interrupted run skips this loop. A failure in one embedding's figures ends
        // it, leaving later embeddings' curves and figures unwritten.
        for (std::size_t e = 0; e < nemb && *status == TOVI_OK; ++e) {
            // With mk = 10, embedding 2 starts at element 20 * TOVI_QUALITY_SUMS.
            const long long *own = sums.data() + e * TOVI_QUALITY_SUMS * mk;
            // Sums over listed items do not cover the whole set, so auc, curves and scalars are
            // left untouched for a list.
            if (*nlisted < 0) {
                auc[e] = tovi_quality_curves(*nitem, *max_k, own, curves + e * TOVI_QUALITY_CURVES * mk);
                *status = tovi_quality_scalars(*nitem, *max_k, own, scalars + e * TOVI_QUALITY_SCALARS);
            }
            if (*use_labels != 0) {
                // Raw hit counts are returned for a list too; only the curves need the full set.
                const long long *own_hits = hits.data() + e * TOVI_HIT_CURVES * mk;
                for (std::size_t i = 0; i < TOVI_HIT_CURVES * mk; ++i)
                    hits_out[e * TOVI_HIT_CURVES * mk + i] = static_cast<double>(own_hits[i]);
                // Takes the number of labelled items, where the quality curves take *nitem.
                if (*nlisted < 0)
                    tovi_hit_curves(*labelled_out, *max_k, own_hits, hit_curves + e * TOVI_HIT_CURVES * mk);
            }
        }
        (void)item_cells;
    } catch (...) {
        *status = TOVI_NO_MEMORY;
    }
}
