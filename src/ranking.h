// Ranks of one dissimilarity row: a non-recursive quicksort that moves an
// index array alongside the row. Which of several equal entries gets which
// rank is decided by the exact order of its steps, and the ranks feed the
// score directly, so that order is part of the result.
#pragma once

namespace tovi {

// Pending sub-ranges the sort can hold. The smaller side is always sorted
// first, so only rows of 2^28 entries or more can overflow it.
inline constexpr int work_stack_pairs = 25;

// Sorts row (count entries) ascending in place and writes the 1-based rank of
// every original entry to rank. index is count ints of scratch. Comparisons
// are plain IEEE comparisons, false when a NaN takes part. On work-stack
// overflow the process exits with status 1. stack_pairs below the default
// exists for tests only.
void rank_values(int count, double *row, int *index, int *rank, int stack_pairs = work_stack_pairs);

}  // namespace tovi
