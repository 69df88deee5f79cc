#include "ranking/few_values.h"

#include "common/dispatch.h"

namespace tovi {

// ranking/isa_kernels.cpp, once per instruction set.
TOVI_KERNEL_VERSIONS(FewValueClasses, few_value_classes)

}  // namespace tovi
