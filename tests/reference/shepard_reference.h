// The Shepard diagram's figures written from their definitions, plainly:
// every pair's two dissimilarities listed first (the module's rows from the
// plain transcription of the representations, the Euclidean distance as the
// root of its square, the correlation as 1 - r), then each figure summed in
// long double, the ranks found by sorting, the pairs of a sample drawn by
// the written-out hash, the histogram counted cell by cell.
#pragma once

#include <cstdint>
#include <vector>

#include "reference/representation_reference.h"

namespace reference {

struct ShepardFigures {
    double normalized_stress, scale_normalized_stress, scale, pearson_r, spearman_rho;
    long long pairs, left_out, spearman_pairs;
    bool sampled;
    double x_low, x_high, y_low, y_high;
    std::vector<long long> histogram;  // nbins x nbins, column-major
};

// The pairs i < j with both values finite, in the condensed order, and
// their places in it.
struct PairList {
    std::vector<double> x, y;
    std::vector<std::uint64_t> place;
    long long left_out = 0;
};
PairList shepard_pairs(const Side &x, const Side &y, int nitem, int complete);

ShepardFigures shepard(const Side &x, const Side &y, int nitem, int complete, long long max_pairs,
                       std::uint64_t seed, int nbins);

// Spearman's rho of two lists: mean ranks for ties, Pearson's r of them.
double spearman(const std::vector<double> &a, const std::vector<double> &b);

}  // namespace reference
