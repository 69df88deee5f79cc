// Coordinates measured by the extension's coordinate measures (the scalar
// definitions are in coordinate_measures.h), with vector kernels chosen at
// run time as qtovi's are (common/isa.h).
#pragma once

#include <cstddef>
#include <vector>

#include "common/isa.h"
#include "dissimilarity/representation.h"
#include "input/panels.h"

namespace tovi {

enum class CoordinateMeasure {
    manhattan,          // complete data
    present_manhattan,  // missing values possible
    cosine,             // complete data: the inner product's kernel, finished with the sums of squares
    present_cosine,     // missing values possible
};

// Each item's sum of squares over its coordinates in ascending order, as
// the complete cosine needs them: stride entries, the padding's 0.
std::vector<double> sums_of_squares(const Panels &cols);

// The rows of items[0] .. items[jn-1] (each cols.stride entries) into
// out + r * out_stride, as FillRows does for qtovi's measures. squares:
// sums_of_squares(cols) for the complete cosine, else unused. The measures
// with missing values need cols copied with mark_missing.
using FillCoordinateRows = void (*)(CoordinateMeasure, const Panels &cols, const double *squares, const int *items,
                                    int jn, double *out, std::size_t out_stride);
FillCoordinateRows fill_coordinate_rows_for(Isa isa);

// Coordinates with the cosine or Manhattan distance, copied once into lane
// panels (complete 0: -1e20 marks a missing coordinate).
class MeasuredPanels final : public Representation {
public:
    // mat is nitem x dim, column-major, the caller's; copied here and not
    // read afterwards. Throws std::bad_alloc.
    MeasuredPanels(const double *mat, int nitem, int dim, bool cosine, int complete, int threads, Isa isa);

    std::size_t row_stride() const override { return cols_.stride; }
    void fill(const int *items, int count, double *out, std::size_t out_stride) const override;

private:
    CoordinateMeasure measure_;
    Panels cols_;
    std::vector<double> squares_;
    FillCoordinateRows fill_;  // on the instruction set of the call
};

}  // namespace tovi
