// The dissimilarity kernels (qtovi's measures and the extension's) with eight doubles per vector (one lane block of
// the panels), the score's sums with sixteen ints, the classes of few-valued
// rows and the selection route's passes eight entries at a time.
// Compiled with -mavx512f and its DQ, BW and VL subsets. AVX-512F has fused
// multiply-adds of its own, which no flag takes away; a compiler emits them
// only where it contracts a product and a sum, which -ffp-contract=off (on
// every file) forbids, or where asked, as only the distances' exact
// differences do (difference_on_multipliers). Each product is then rounded
// before it is added, as in the other sets, so every choice gives the same
// bits; the test simd.NoFusedMultiplyAdd disassembles the objects to make
// sure.
// GCC 12's AVX-512 headers start the results of several intrinsics from an
// undefined vector, which its uninitialised-use warnings take for a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "dissimilarity/block_kernels.h"
#include "dissimilarity/coordinate_kernels.h"
#include "dissimilarity/row_kernels.h"
#include "ranking/float_count_kernels.h"
#include "ranking/few_value_kernels.h"
#include "ranking/few_values.h"
#include "ranking/window_scan.h"
#include "score/window_kernels.h"
#include "score/window_sums.h"

#if !defined(__AVX512F__) || !defined(__AVX512DQ__) || !defined(__AVX512BW__) || !defined(__AVX512VL__)
#error "compile this file with -mavx512f -mavx512dq -mavx512bw -mavx512vl"
#endif

namespace tovi {

namespace {
typedef double v8d __attribute__((vector_size(64)));
}

void fill_rows_avx512(Measure measure, const Panels &panels, const int *items, int jn, double *out,
                      std::size_t out_stride, std::size_t first, std::size_t last) {
    kernels::fill_rows<v8d>(measure, panels, items, jn, out, out_stride, first, last);
}

void window_sums_avx512(int nbhd, int nitem, const int *near_last, const int *far_first, const int *xrank,
                        const int *yrank, std::int64_t *sum, int *selected) {
    kernels::window_sums_any<16>(nbhd, nitem, near_last, far_first, xrank, yrank, sum, selected);
}

void fill_coordinate_rows_avx512(CoordinateMeasure measure, const Panels &panels, const double *squares,
                                 const int *items, int jn, double *out, std::size_t out_stride) {
    kernels::fill_coordinate_rows<v8d>(measure, panels, squares, items, jn, out, out_stride);
}

bool few_value_classes_avx512(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    return kernels::classes_of_very_few_values<v8d>(count, row, e, ties_before, classes);
}

bool scan_extremes_avx512(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high) {
    return kernels::scan_extremes<v8d>(n, row, first, low, high);
}

void count_below_avx512(int n, const double *row, int m, const double *values, int *below, int *equal) {
    kernels::count_below<v8d>(n, row, m, values, below, equal);
}

BlockCounts *new_block_counts_avx512(int rows) { return new kernels::BlockCounter<v8d>(rows); }

}  // namespace tovi
