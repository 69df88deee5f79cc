// The score's integer window sums for one instruction set
// (common/dispatch.h), int_lanes items side by side.
#include "common/kernel_set.h"
#include "score/window_kernels.h"
#include "score/window_sums.h"

namespace tovi::TOVI_KERNEL_SET {

void window_sums(int nbhd, int nitem, const int *near_last, const int *far_first, const int *xrank, const int *yrank,
                 std::int64_t *sum, int *selected) {
    kernels::window_sums_any<int_lanes>(nbhd, nitem, near_last, far_first, xrank, yrank, sum, selected);
}

}  // namespace tovi::TOVI_KERNEL_SET
