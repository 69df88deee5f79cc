// Spearman's rank correlation of the pairs held: Pearson's r of their
// ranks, tied values taking the mean of the ranks they span (as
// scipy.stats.spearmanr). Twice a mean rank is an integer, so every sum is
// exact in 128-bit integers and the result does not depend on the order of
// the pairs.
#pragma once

#include <vector>

namespace tovi {

struct PairValues {
    double x, y;
};

// The correlation of the pairs (reordered and overwritten; sorted on up to
// about `threads` threads, which changes no bit); NaN for fewer
// than two pairs or when either side holds one value only. Takes up to
// 2^30 pairs (the sums' 128-bit bound). Throws std::bad_alloc.
double rank_correlation(std::vector<PairValues> &pairs, int threads);

}  // namespace tovi
