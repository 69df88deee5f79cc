/*
 * Gives row sources a default way to cut a block out of whole rows, and a coordinate source that
 * sends whole rows and blocks alike through one kernel chosen at construction.
 */
#include "dissimilarity/representation.h"

#include <algorithm>
#include <vector>

namespace tovi {

void Representation::fill_range(const int *items, int count, std::size_t first, std::size_t last, double *out,
                                std::size_t out_stride) const {
    const std::size_t stride = row_stride();
    // Local to the call, so threads filling at once share no scratch; whole rows are needed even
    // for a narrow block.
    std::vector<double> rows(static_cast<std::size_t>(count) * stride);
    fill(items, count, rows.data(), stride);
    for (int r = 0; r < count; ++r) {
        const double *row = rows.data() + static_cast<std::size_t>(r) * stride;
        // With first 8 and last 16, entry 8 of the row lands at offset 0 of its output row.
        std::copy(row + first, row + last, out + static_cast<std::size_t>(r) * out_stride);
    }
}

// Measure and panels derive from the same metric and complete: the kernel must match how the
// coordinates were standardized and marked.
CoordinatePanels::CoordinatePanels(const double *mat, int nitem, int dim, int metric, int complete, int threads,
                                   Isa isa)
    : measure_(choose_measure(metric, complete)),
      panels_(copy_panels(mat, nitem, dim, standardizes(metric, complete), complete == 0, threads)),
      fill_(fill_rows_for(isa)) {}

void CoordinatePanels::fill(const int *items, int count, double *out, std::size_t out_stride) const {
    fill_(measure_, panels_, items, count, out, out_stride, 0, panels_.stride);
}

void CoordinatePanels::fill_range(const int *items, int count, std::size_t first, std::size_t last, double *out,
                                  std::size_t out_stride) const {
    fill_(measure_, panels_, items, count, out, out_stride, first, last);
}

}  // namespace tovi
