// The score's integer sums, by the kernels of the instruction set chosen
// (window_kernels.h holds them, once for every width).
#pragma once

#include <cstdint>

#include "common/isa.h"

namespace tovi {

// The score's integer sums for window_group fractions at once: for each k,
// the sum of |xrank[i] - yrank[i]| over the items that nbhd (1, 2 or 3)
// selects with the bounds near_last[k] and far_first[k], and their number.
// For at most 2^16 items.
inline constexpr int window_group = 4;
using WindowSums = void (*)(int nbhd, int nitem, const int *near_last, const int *far_first, const int *xrank,
                            const int *yrank, std::int64_t *sum, int *selected);
WindowSums window_sums_for(Isa isa);

}  // namespace tovi
