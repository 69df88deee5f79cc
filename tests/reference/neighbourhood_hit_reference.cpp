/*
 * Counts how many of an item's k nearest others share its class code, recounting from the rank
 * vector for each k instead of keeping a running total. Items with a negative code are passed over
 * both as centres and as neighbours.
 */
#include "reference/neighbourhood_hit_reference.h"

#include "reference/quality_reference.h"

namespace reference {

namespace {

long long hits_in(int n, int j, int k, const std::vector<int> &codes, const int *rank) {
    const std::vector<int> place = places(n, j, rank);
    long long hits = 0;
    for (int m = 0; m < n; ++m)
        if (m != j && place[m] <= k && codes[m] >= 0 && codes[m] == codes[j]) ++hits;
    return hits;
}

}  // namespace

Hits neighbourhood_hits(int n, const std::vector<int> &codes, const int *xranks, const int *yranks) {
    Hits h;
    // n has to be at least 2, because n - 2 is converted to an unsigned size.
    h.embedding.assign(n - 2, 0);
    h.reference.assign(n - 2, 0);
    for (int j = 0; j < n; ++j) {
        if (codes[j] < 0) continue;
        ++h.labelled;
        for (int k = 1; k <= n - 2; ++k) {
            h.embedding[k - 1] += hits_in(n, j, k, codes, yranks + static_cast<long>(j) * n);
            h.reference[k - 1] += hits_in(n, j, k, codes, xranks + static_cast<long>(j) * n);
        }
    }
    return h;
}

long long item_hits(int n, int j, int k, const std::vector<int> &codes, const int *rank) {
    return codes[j] < 0 ? 0 : hits_in(n, j, k, codes, rank);
}

double item_hit(int n, int j, int k, const std::vector<int> &codes, const int *rank) {
    // Unlabelled neighbours still count in the divisor: 2 hits among the 4 nearest give 0.5.
    return static_cast<double>(hits_in(n, j, k, codes, rank)) / k;
}

}  // namespace reference
