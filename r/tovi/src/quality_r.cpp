// R's side of the quality measures: one .C routine over the extension's
// tovi_quality, tovi_quality_curves and tovi_quality_scalars, compiled into the package with the
// rest of the core. R has no 64-bit integers, so the exact sums stay here
// and only the curves, the AUC, the figures and the per-item values cross
// into R.
#include <vector>

#include "tovi_ext.h"
#include "watch.h"

namespace {
// The status for class labels that label no item (beyond the module's).
constexpr int no_label_status = 100;
}  // namespace

// Each side with its own layout and metric, as tovi_r_score takes them.
extern "C" void tovi_quality_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const int *max_k,
                               const int *k, const int *nk, const int *items, const int *nlisted,
                               const int *progress, double *curves, double *auc, double *scalars, double *per_item,
                               const int *codes, const int *use_labels, double *hit_curves, double *hit_per_item,
                               double *hits_out, int *labelled_out, int *status) {
    tovi_request q{};
    q.nitem = *nitem;
    q.x = {xvalues, *xlayout, *xdim, *xmetric};
    q.y = {yvalues, *ylayout, *ydim, *ymetric};
    q.complete = *complete;
    q.threads = *threads;
    // nlisted < 0: every item, and the curves from their sums; else the
    // rows of the listed (0-based) items only, and no curves.
    if (*nlisted >= 0) {
        q.items = items;
        q.nlisted = *nlisted;
    }
    try {
        std::vector<long long> sums(TOVI_QUALITY_SUMS * static_cast<std::size_t>(*max_k), 0);
        // With class labels (codes, *use_labels nonzero) the hit counts
        // too; status no_label_status, with nothing computed, when none
        // labels an item. The counts (at most n^2) are exact as doubles.
        std::vector<long long> hits(TOVI_HIT_CURVES * static_cast<std::size_t>(*max_k), 0);
        const tovi_class_labels labels{codes, hits.data(), *nk > 0 ? hit_per_item : nullptr};
        if (*use_labels != 0) {
            *labelled_out = static_cast<int>(tovi_labelled_items(*nitem, codes));
            if (*labelled_out == 0) {
                *status = no_label_status;
                return;
            }
        }
        const long long nrow = *nlisted >= 0 ? *nlisted : *nitem;
        Outcome outcome = Outcome::done;
        *status = run_watched(q, nrow, *progress != 0, outcome, [&](const tovi_request &r) {
            return tovi_quality_labelled(&r, *max_k, k, *nk, sums.data(), *nk > 0 ? per_item : nullptr,
                                         *use_labels != 0 ? &labels : nullptr);
        });
        if (outcome == Outcome::interrupted) *status = TOVI_CANCELLED;
        if (*status == TOVI_OK && *nlisted < 0) {
            *auc = tovi_quality_curves(*nitem, *max_k, sums.data(), curves);
            *status = tovi_quality_scalars(*nitem, *max_k, sums.data(), scalars);
        }
        if (*status == TOVI_OK && *use_labels != 0) {
            for (std::size_t i = 0; i < hits.size(); ++i) hits_out[i] = static_cast<double>(hits[i]);
            if (*nlisted < 0) tovi_hit_curves(*labelled_out, *max_k, hits.data(), hit_curves);
        }
    } catch (...) {
        *status = TOVI_NO_MEMORY;
    }
}

// What a random embedding scores on average, in the layout of the curves:
// the reference line of the plots. *auc is NaN when the core refused.
extern "C" void tovi_quality_random_r(const int *nitem, const int *max_k, double *curves, double *auc) {
    *auc = tovi_quality_random(*nitem, *max_k, curves);
}

// The curves and figures from a sample of the items (0-based, at least 2),
// with their standard errors (tovi_quality_sample): curves and curves_se
// max_k x 7, scalars and scalars_se 5 each, per_item the sampled items'
// rows. The sampled items' sums stay here, as above.
extern "C" void tovi_quality_sample_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                                      const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                                      const int *nitem, const int *complete, const int *threads, const int *max_k,
                                      const int *k, const int *nk, const int *items, const int *nlisted,
                                      const int *progress, double *curves, double *curves_se, double *scalars,
                                      double *scalars_se, double *per_item, int *status) {
    tovi_request q{};
    q.nitem = *nitem;
    q.x = {xvalues, *xlayout, *xdim, *xmetric};
    q.y = {yvalues, *ylayout, *ydim, *ymetric};
    q.complete = *complete;
    q.threads = *threads;
    q.items = items;
    q.nlisted = *nlisted;
    try {
        Outcome outcome = Outcome::done;
        *status = run_watched(q, *nlisted, *progress != 0, outcome, [&](const tovi_request &r) {
            return tovi_quality_sample(&r, *max_k, k, *nk, nullptr, *nk > 0 ? per_item : nullptr, curves, curves_se,
                                       scalars, scalars_se);
        });
        if (outcome == Outcome::interrupted) *status = TOVI_CANCELLED;
    } catch (...) {
        *status = TOVI_NO_MEMORY;
    }
}
