#include "dissimilarity/coordinate_rows.h"

#include "dissimilarity/coordinate_kernels.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// coordinate_kernels_avx2.cpp, compiled with -mavx2 (and never with FMA).
void fill_coordinate_rows_avx2(CoordinateMeasure, const Columns &, const double *, const int *, int, double *,
                               std::size_t);
#endif

namespace {

typedef double v2d __attribute__((vector_size(16)));

void fill_coordinate_rows_baseline(CoordinateMeasure measure, const Columns &cols, const double *squares,
                                   const int *items, int jn, double *out, std::size_t out_stride) {
    kernels::fill_coordinate_rows<v2d>(measure, cols, squares, items, jn, out, out_stride);
}

CoordinateMeasure choose(bool cosine, int complete) {
    if (cosine) return complete != 0 ? CoordinateMeasure::cosine : CoordinateMeasure::present_cosine;
    return complete != 0 ? CoordinateMeasure::manhattan : CoordinateMeasure::present_manhattan;
}

}  // namespace

std::vector<double> sums_of_squares(const Columns &cols) {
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
#ifdef TOVI_HAVE_AVX2_KERNELS
    const bool wanted = isa == Isa::automatic || isa == Isa::avx2;
    if (wanted && isa_available(Isa::avx2)) return fill_coordinate_rows_avx2;
#else
    (void)isa;
#endif
    return fill_coordinate_rows_baseline;
}

MeasuredPanels::MeasuredPanels(const double *mat, int nitem, int dim, bool cosine, int complete)
    : measure_(choose(cosine, complete)),
      cols_(copy_columns(mat, nitem, dim, false, complete == 0)),
      fill_(fill_coordinate_rows_for(forced_isa())) {
    if (measure_ == CoordinateMeasure::cosine) squares_ = sums_of_squares(cols_);
}

void MeasuredPanels::fill(const int *items, int count, double *out, std::size_t out_stride) const {
    fill_(measure_, cols_, squares_.data(), items, count, out, out_stride);
}

}  // namespace tovi
