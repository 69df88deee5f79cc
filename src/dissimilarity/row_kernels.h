// The dissimilarity rows of a few current items, by the kernels of the
// instruction set chosen (block_kernels.h holds them, once for every width).
#pragma once

#include <cstddef>

#include "common/isa.h"
#include "dissimilarity/measure.h"
#include "input/panels.h"

namespace tovi {

// Entries first .. last-1 of the rows of current items items[0] ..
// items[jn-1] (first and last multiples of lane_block or last the stride;
// 0 and panels.stride for whole rows, the padding included), entry i of row
// r at out + r * out_stride + (i - first). Entry i of the row of item j is
// the measure between item j and item i, with item j's coordinates as the
// first operand. Each entry is computed on its own, so a
// row's bits do not depend on which other items share the pass or on their
// order: a list of any items serves a subset as well as a run. The measures
// with missing values need panels copied with mark_missing.
using FillRows = void (*)(Measure, const Panels &, const int *items, int jn, double *out, std::size_t out_stride,
                          std::size_t first, std::size_t last);

// The kernels for the set: automatic takes the best available one.
FillRows fill_rows_for(Isa isa);

}  // namespace tovi
