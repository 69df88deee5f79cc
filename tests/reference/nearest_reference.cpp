/*
 * Lists an item's nearest others by scanning all items once per place, so the result comes out
 * ordered by place.
 */
#include "reference/nearest_reference.h"

#include "reference/quality_reference.h"

namespace reference {

std::vector<int> nearest(int n, int j, int k, const int *rank) {
    const std::vector<int> place = places(n, j, rank);
    std::vector<int> list;
    for (int p = 1; p <= k; ++p)
        for (int m = 0; m < n; ++m)
            if (m != j && place[m] == p) list.push_back(m);
    return list;
}

}  // namespace reference
