#include "score/window_sums.h"

#include "common/dispatch.h"

namespace tovi {

// score/isa_kernels.cpp, once per instruction set.
TOVI_KERNEL_VERSIONS(WindowSums, window_sums)

}  // namespace tovi
