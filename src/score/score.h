// The neighbourhood score of one item.
#pragma once

#include <cstddef>

#include "ranking/window_bounds.h"
#include "score/window_sums.h"

namespace tovi {

// For every fraction k: adds |xrank[i] - yrank[i]| over the items selected
// by nbhd into the cell item_cells[k * cell_stride], then divides the cell
// by their number; the cells are the item's of a result laid out in any
// rows (qtovi's: j + k * nitem). The cell is never cleared first.
// window_sums: window_sums_for the instruction set of the call.
void score_cells(int nitem, int nfrac, const double *frac, int nbhd, const int *xrank, const int *yrank,
                 double *item_cells, std::size_t cell_stride, WindowSums window_sums);

}  // namespace tovi
