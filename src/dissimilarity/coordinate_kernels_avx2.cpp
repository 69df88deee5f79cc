// The extension's coordinate kernels with four doubles per vector. Compiled
// with -mavx2 only: no FMA, so that every product is rounded before it is
// added.
#include "dissimilarity/coordinate_kernels.h"

#if !defined(__AVX2__) || defined(__FMA__)
#error "compile this file with -mavx2 and without -mfma"
#endif

namespace tovi {

namespace {
typedef double v4d __attribute__((vector_size(32)));
}

void fill_coordinate_rows_avx2(CoordinateMeasure measure, const Columns &cols, const double *squares,
                               const int *items, int jn, double *out, std::size_t out_stride) {
    kernels::fill_coordinate_rows<v4d>(measure, cols, squares, items, jn, out, out_stride);
}

}  // namespace tovi
