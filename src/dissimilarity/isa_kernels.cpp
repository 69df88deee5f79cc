// The dissimilarity rows' kernels for one instruction set (common/dispatch.h):
// qtovi's measures and the extension's coordinate measures, a vector of
// Doubles per step.
#include "common/kernel_set.h"
#include "dissimilarity/block_kernels.h"
#include "dissimilarity/coordinate_kernels.h"
#include "dissimilarity/coordinate_rows.h"
#include "dissimilarity/row_kernels.h"

namespace tovi::TOVI_KERNEL_SET {

void fill_rows(Measure measure, const Panels &panels, const int *items, int jn, double *out, std::size_t out_stride,
               std::size_t first, std::size_t last) {
    kernels::fill_rows<Doubles>(measure, panels, items, jn, out, out_stride, first, last);
}

void fill_coordinate_rows(CoordinateMeasure measure, const Panels &panels, const double *squares, const int *items,
                          int jn, double *out, std::size_t out_stride) {
    kernels::fill_coordinate_rows<Doubles>(measure, panels, squares, items, jn, out, out_stride);
}

}  // namespace tovi::TOVI_KERNEL_SET
