// R's side of the Shepard diagram: one .C routine over the extension's
// tovi_shepard, compiled into the package with the rest of the core. R has
// no 64-bit integers: the counts cross as doubles, exact below 2^53.
#include <vector>

#include "tovi_ext.h"
#include "watch.h"

// The default and the largest max_pairs, for R's checks.
extern "C" void tovi_shepard_limits_r(double *limits) {
    limits[0] = static_cast<double>(tovi_shepard_default_max_pairs());
    limits[1] = static_cast<double>(tovi_shepard_most_pairs());
}

// figures: normalized stress, scaled stress, scale, Pearson's r, Spearman's
// rho, pairs, left out, rho's pairs, sampled (0/1), x_low, x_high, y_low,
// y_high; counts: nbins x nbins.
extern "C" void tovi_shepard_r(const double *xvalues, const int *xlayout, const int *xdim, const int *xmetric,
                               const double *yvalues, const int *ylayout, const int *ydim, const int *ymetric,
                               const int *nitem, const int *complete, const int *threads, const double *max_pairs,
                               const double *seed, const int *nbins, const int *progress, double *figures,
                               double *counts, int *status) {
    tovi_request q{};
    q.nitem = *nitem;
    q.x = {xvalues, *xlayout, *xdim, *xmetric};
    q.y = {yvalues, *ylayout, *ydim, *ymetric};
    q.complete = *complete;
    q.threads = *threads;
    try {
        std::vector<long long> histogram(static_cast<std::size_t>(*nbins) * static_cast<std::size_t>(*nbins));
        tovi_shepard_figures f{};
        Outcome outcome = Outcome::done;
        // Two passes over the items with a histogram, one without.
        const long long rows = static_cast<long long>(*nitem) * (*nbins > 0 ? 2 : 1);
        *status = run_watched(q, rows, *progress != 0, outcome, [&](const tovi_request &r) {
            return tovi_shepard(&r, static_cast<long long>(*max_pairs), static_cast<unsigned long long>(*seed), *nbins,
                                *nbins > 0 ? histogram.data() : nullptr, &f);
        });
        if (outcome == Outcome::interrupted) *status = TOVI_CANCELLED;
        if (*status != TOVI_OK) return;
        const double values[] = {f.normalized_stress,
                                 f.scale_normalized_stress,
                                 f.scale,
                                 f.pearson_r,
                                 f.spearman_rho,
                                 static_cast<double>(f.pairs),
                                 static_cast<double>(f.left_out),
                                 static_cast<double>(f.spearman_pairs),
                                 static_cast<double>(f.spearman_sampled),
                                 f.x_low,
                                 f.x_high,
                                 f.y_low,
                                 f.y_high};
        for (int i = 0; i < 13; ++i) figures[i] = values[i];
        for (std::size_t c = 0; c < histogram.size(); ++c) counts[c] = static_cast<double>(histogram[c]);
    } catch (...) {
        *status = TOVI_NO_MEMORY;
    }
}
