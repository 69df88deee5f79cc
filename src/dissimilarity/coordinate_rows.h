// Dissimilarity rows of the extension's coordinate measures (the scalar
// definitions are in coordinate_measures.h), a few current items at a time,
// with vector kernels chosen at run time as qtovi's are (kernels.h).
#pragma once

#include <cstddef>
#include <vector>

#include "../columns.h"
#include "../kernels.h"

namespace tovi {

enum class CoordinateMeasure {
    manhattan,          // complete data
    present_manhattan,  // missing values possible
    cosine,             // complete data: the inner product's kernel, finished with the sums of squares
    present_cosine,     // missing values possible
};

// Each item's sum of squares over its coordinates in ascending order, as
// the complete cosine needs them: stride entries, the padding's 0.
std::vector<double> sums_of_squares(const Columns &cols);

// Rows of current items j0 .. j0+jn-1 (each cols.stride entries) into
// out + (j - j0) * out_stride, as FillRows does for qtovi's measures.
// squares: sums_of_squares(cols) for the complete cosine, else unused.
// The measures with missing values need cols copied with mark_missing.
using FillCoordinateRows = void (*)(CoordinateMeasure, const Columns &cols, const double *squares, int j0, int jn,
                                    double *out, std::size_t out_stride);
FillCoordinateRows fill_coordinate_rows_for(Isa isa);

}  // namespace tovi
