// Each item's k nearest written out from the definition: the other items
// listed by their place in the item's row, place 1 first.
#pragma once

#include <vector>

namespace reference {

// Item j's k nearest (0-based) by its rank vector (a permutation of 1 .. n):
// for p = 1 .. k, the item m != j whose place (quality_reference.h's
// places) is p.
std::vector<int> nearest(int n, int j, int k, const int *rank);

}  // namespace reference
