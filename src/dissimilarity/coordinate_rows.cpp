/*
 * Copies a coordinate matrix into lane panels once, then fills rows of cosine or Manhattan
 * distances from that copy. The constructor settles measure and kernel, so each later fill only
 * forwards to them.
 */
#include "dissimilarity/coordinate_rows.h"

#include "common/dispatch.h"
#include "input/panels.h"

namespace tovi {

// dissimilarity/isa_kernels.cpp, once per instruction set.
TOVI_KERNEL_VERSIONS(FillCoordinateRows, fill_coordinate_rows)

namespace {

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
        // One item's coordinates lie lane_block apart; (3, 4) gives 9 + 16 = 25. Another order of
        // adding could round differently from the kernel's running sum and cost an item's own
        // cosine entry its exact 0.
        for (int c = 0; c < cols.dim; ++c) sum = sum + item[c * lane_block] * item[c * lane_block];
        squares[i] = sum;
    }
    return squares;
}

MeasuredPanels::MeasuredPanels(const double *mat, int nitem, int dim, bool cosine, int complete, int threads,
                               Isa isa)
    : measure_(choose(cosine, complete)),
      cols_(copy_panels(mat, nitem, dim, false, complete == 0, threads)),
      fill_(fill_coordinate_rows_for(isa)) {
    // Reads cols_, so it must follow the copy. For the other measures squares_ stays empty and its
    // pointer must not be read.
    if (measure_ == CoordinateMeasure::cosine) squares_ = sums_of_squares(cols_);
}

void MeasuredPanels::fill(const int *items, int count, double *out, std::size_t out_stride) const {
    fill_(measure_, cols_, squares_.data(), items, count, out, out_stride);
}

}  // namespace tovi
