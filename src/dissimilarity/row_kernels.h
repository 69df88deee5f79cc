// The dissimilarity rows of a few current items, by the kernels of the
// instruction set chosen (block_kernels.h holds them, once for every width).
#pragma once

#include <cstddef>

#include "dissimilarity/measure.h"
#include "input/panels.h"
#include "simd/isa.h"

namespace tovi {

// Rows of current items j0 .. j0+jn-1 (each panels.stride entries, the padding
// included) into out + (j - j0) * out_stride. Entry i of a row is the measure
// between item j and item i, with item j's coordinates as the first operand.
// The measures with missing values need panels copied with mark_missing.
using FillRows = void (*)(Measure, const Panels &, int j0, int jn, double *out, std::size_t out_stride);

// The kernels for the set: automatic takes the best available one.
FillRows fill_rows_for(Isa isa);

}  // namespace tovi
