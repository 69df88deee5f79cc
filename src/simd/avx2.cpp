// The dissimilarity kernels (qtovi's measures and the extension's) with four
// doubles per vector, the score's sums with eight ints, the classes of
// few-valued rows and the selection route's passes four entries at a time.
// Compiled with -mavx2 and -mfma. The only fused forms are the distances'
// exact differences (difference_on_multipliers); -ffp-contract=off keeps the
// compiler from fusing a product into a sum, so every product is rounded
// before it is added, and the test simd.NoFusedMultiplyAdd checks the
// objects.
#include "dissimilarity/block_kernels.h"
#include "dissimilarity/coordinate_kernels.h"
#include "dissimilarity/row_kernels.h"
#include "ranking/float_count_kernels.h"
#include "ranking/few_value_kernels.h"
#include "ranking/few_values.h"
#include "ranking/window_scan.h"
#include "score/window_kernels.h"
#include "score/window_sums.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "compile this file with -mavx2 -mfma"
#endif

namespace tovi {

namespace {
typedef double v4d __attribute__((vector_size(32)));
}

void fill_rows_avx2(Measure measure, const Panels &panels, const int *items, int jn, double *out, std::size_t out_stride,
                    std::size_t first, std::size_t last) {
    kernels::fill_rows<v4d>(measure, panels, items, jn, out, out_stride, first, last);
}

void window_sums_avx2(int nbhd, int nitem, const int *near_last, const int *far_first, const int *xrank,
                      const int *yrank, std::int64_t *sum, int *selected) {
    kernels::window_sums_any<8>(nbhd, nitem, near_last, far_first, xrank, yrank, sum, selected);
}

void fill_coordinate_rows_avx2(CoordinateMeasure measure, const Panels &panels, const double *squares, const int *items,
                               int jn, double *out, std::size_t out_stride) {
    kernels::fill_coordinate_rows<v4d>(measure, panels, squares, items, jn, out, out_stride);
}

bool few_value_classes_avx2(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    return kernels::classes_of_very_few_values<v4d>(count, row, e, ties_before, classes);
}

bool scan_extremes_avx2(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high) {
    return kernels::scan_extremes<v4d>(n, row, first, low, high);
}

void count_below_avx2(int n, const double *row, int m, const double *values, int *below, int *equal) {
    kernels::count_below<v4d>(n, row, m, values, below, equal);
}

BlockCounts *new_block_counts_avx2(int rows) { return new kernels::BlockCounter<v4d>(rows); }

}  // namespace tovi
