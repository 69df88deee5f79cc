// The estimates from a sample of items written out from their
// definitions: each sampled item's own value of every measure, in long
// double, then the mean over the sample and the standard error of a mean
// drawn without replacement, sqrt((1 - m / n) s^2 / m) with s^2 over
// m - 1. The fast estimates (src/quality/sample_estimates.h) are checked
// against it.
#pragma once

#include <vector>

namespace reference {

struct SampleEstimates {
    // Per curve (T, C, Q_NX, R_NX, LCMC, MRRE false, lost), K = 1 .. n - 2
    // at index K - 1.
    std::vector<long double> curve[7], se[7];
    // AUC, mean R_NX, K_max, Q_local, Q_global; the SEs of the last three
    // from the grouped jackknife: min(20, m) groups, the items ordered by
    // their keys under the groups' seed and dealt out in turn, each figure
    // again without each group, se^2 = (1 - m/n) (G - 1)/G sum (theta_g -
    // mean)^2.
    long double scalar[5], scalar_se[5];
};

// items: the sampled items (distinct, 2 or more); xranks and yranks every
// item's rank vector (n x n, item j's at j * n).
SampleEstimates sample_estimates(int n, const std::vector<int> &items, const std::vector<int> &xranks,
                                 const std::vector<int> &yranks);

// The jackknife's group of each of the items, as the rule above reads.
std::vector<int> jackknife_groups(const std::vector<int> &items, int groups);

// The draw of tovi_sample_items as its rule reads: every item's key, all
// of them sorted by (key, item), the first m, ascending.
std::vector<int> sample_draw(int n, int m, unsigned long long seed);

}  // namespace reference
