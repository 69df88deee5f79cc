#include "dissimilarity/coordinate_rows.h"

#include "dissimilarity/coordinate_kernels.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// simd/avx2.cpp, compiled with -mavx2 -mfma.
void fill_coordinate_rows_avx2(CoordinateMeasure, const Panels &, const double *, const int *, int, double *,
                               std::size_t);
#else
constexpr FillCoordinateRows fill_coordinate_rows_avx2 = nullptr;
#endif
#ifdef TOVI_HAVE_AVX512_KERNELS
// simd/avx512.cpp.
void fill_coordinate_rows_avx512(CoordinateMeasure, const Panels &, const double *, const int *, int, double *,
                                 std::size_t);
#else
constexpr FillCoordinateRows fill_coordinate_rows_avx512 = nullptr;
#endif

namespace {

typedef double v2d __attribute__((vector_size(16)));

void fill_coordinate_rows_baseline(CoordinateMeasure measure, const Panels &cols, const double *squares,
                                   const int *items, int jn, double *out, std::size_t out_stride) {
    kernels::fill_coordinate_rows<v2d>(measure, cols, squares, items, jn, out, out_stride);
}

CoordinateMeasure choose(bool cosine, int complete) {
    if (cosine) return complete != 0 ? CoordinateMeasure::cosine : CoordinateMeasure::present_cosine;
    return complete != 0 ? CoordinateMeasure::manhattan : CoordinateMeasure::present_manhattan;
}

}  // namespace

std::vector<double> sums_of_squares(const Panels &cols) {
    std::vector<double> squares(cols.stride, 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(cols.nitem); ++i) {
        const double *item = cols.at(i);
        double sum = 0.0;
        for (int c = 0; c < cols.dim; ++c) sum = sum + item[c * lane_block] * item[c * lane_block];
        squares[i] = sum;
    }
    return squares;
}

FillCoordinateRows fill_coordinate_rows_for(Isa isa) {
    return choose_for_isa<FillCoordinateRows>(isa, fill_coordinate_rows_baseline, fill_coordinate_rows_avx2,
                                              fill_coordinate_rows_avx512);
}

MeasuredPanels::MeasuredPanels(const double *mat, int nitem, int dim, bool cosine, int complete, int threads,
                               Isa isa)
    : measure_(choose(cosine, complete)),
      cols_(copy_panels(mat, nitem, dim, false, complete == 0, threads)),
      fill_(fill_coordinate_rows_for(isa)) {
    if (measure_ == CoordinateMeasure::cosine) squares_ = sums_of_squares(cols_);
}

void MeasuredPanels::fill(const int *items, int count, double *out, std::size_t out_stride) const {
    fill_(measure_, cols_, squares_.data(), items, count, out, out_stride);
}

}  // namespace tovi
