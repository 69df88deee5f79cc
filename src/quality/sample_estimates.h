// Curves and figures from a simple random sample of m of the n items, with
// their standard errors.
//
// Each curve is a mean over the items of one term per item, scaled by
// known constants (T(K) = 1 - mean_j 2 t_j(K) / (G(K) / n), Q_NX(K) = mean_j
// o_j(K) / K, R_NX and LCMC affine in Q_NX, the MRRE mean_j of the item's
// sum over H(K) / n). The sample's curve is the same mean over the sampled
// items (quality_curves_over), unbiased for the curve of all n items, and
// its standard error that of a sample mean drawn without replacement:
//
//   se = sqrt((1 - m / n) s^2 / m),  s^2 = sum_j (x_j - mean)^2 / (m - 1)
//
// (the finite-population correction 1 - m / n makes it 0 when m = n, and
// the curves are then those of every item, to the bit). The AUC and mean
// R_NX are means of each item's own AUC and mean R_NX (linear in its
// R_NX), with the same standard error. K_max is the argmax of the sample's
// LCMC, and Q_local and Q_global the means of Q_NX below and above it: they
// move with K_max, which no mean's error covers, so their standard errors
// come from a grouped jackknife over the sampled items instead. The sample
// is dealt into G groups (item_draw.h: random parts, as equal as can be,
// G = min(20, m)); each figure is computed again from the sample without
// group g (its K_max found again), and
//
//   se^2 = (1 - m / n) (G - 1) / G sum_g (theta_g - mean_g theta_g)^2,
//
// 0 with every item. Deleting whole groups (of m / G items) keeps the
// jackknife sound for figures that depend on an argmax, where deleting one
// item at a time is not; with fewer than 40 items the groups are single
// items (m < 20) or pairs, and the errors of K_max's figures rough.
#pragma once

#include <cstdint>

#include "quality/sample_moments.h"

namespace tovi {

// The groups of the jackknife (fewer with fewer sampled items).
inline constexpr int sample_jackknife_groups = 20;

// sums: the sampled items' sums (TOVI_QUALITY_SUMS columns of max_k, as
// tovi_quality adds them), moments over the same items (moments.items() =
// m, 2 <= m <= nitem), groups their jackknife's sums (with max_k = n - 2).
// Writes curves and curves_se (max_k x TOVI_QUALITY_CURVES each), scalars
// and scalars_se (TOVI_QUALITY_SCALARS each; NaN unless max_k = n - 2).
// Throws std::bad_alloc.
void sample_estimates(int nitem, int max_k, const long long *sums, const SampleMoments &moments,
                      const GroupSums *groups, double *curves, double *curves_se, double *scalars,
                      double *scalars_se);

}  // namespace tovi
