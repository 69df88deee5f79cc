#include "dissimilarity/row_kernels.h"

#include "common/dispatch.h"

namespace tovi {

// dissimilarity/isa_kernels.cpp, once per instruction set.
TOVI_KERNEL_VERSIONS(FillRows, fill_rows)

}  // namespace tovi
