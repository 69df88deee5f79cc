// The neighbourhood hit written out from its definition: for each labelled
// item, its K nearest listed one by one and their classes compared, K by K.
#pragma once

#include <vector>

namespace reference {

// hits[s][K-1] for K = 1 .. n - 2: over the labelled items i (code >= 0),
// the number of items m among i's K nearest (places 1 .. K of i's row
// without i, in the rank vectors' order) whose code equals i's; s = 0 the
// embedding (yrank), 1 the reference (xrank). ranks: n rows of n, item j's
// row at j * n.
struct Hits {
    std::vector<long long> embedding, reference;
    long long labelled = 0;
};
Hits neighbourhood_hits(int n, const std::vector<int> &codes, const int *xranks, const int *yranks);

// Item j's neighbours of its own class among its k nearest, in the rank
// vector's row; 0 for an item without a label.
long long item_hits(int n, int j, int k, const std::vector<int> &codes, const int *rank);

// Item j's share of its class among its k nearest, in the rank vector's row.
double item_hit(int n, int j, int k, const std::vector<int> &codes, const int *rank);

}  // namespace reference
