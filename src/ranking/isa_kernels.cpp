// The ranking's kernels for one instruction set (common/dispatch.h): the
// classes of few-valued rows, and the selection route's scan of a row's
// extremes and counts, on whole rows and by blocks, a vector of Doubles
// per step.
#include "common/kernel_set.h"
#include "ranking/block_counts.h"
#include "ranking/few_value_kernels.h"
#include "ranking/few_values.h"
#include "ranking/float_count_kernels.h"
#include "ranking/window_ranks.h"
#include "ranking/window_scan.h"

namespace tovi::TOVI_KERNEL_SET {

bool few_value_classes(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    return kernels::classes_of_very_few_values<Doubles>(count, row, e, ties_before, classes);
}

bool scan_extremes(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high) {
    return kernels::scan_extremes<Doubles>(n, row, first, low, high);
}

void count_below(int n, const double *row, int m, const double *values, int *below, int *equal) {
    kernels::count_below<Doubles>(n, row, m, values, below, equal);
}

BlockCounts *new_block_counts(int rows) { return new kernels::BlockCounter<Doubles>(rows); }

}  // namespace tovi::TOVI_KERNEL_SET
