// One step of a cell's sum over the items that the windows select, item by
// item: one form for the full rows (score_cells) and for the window items
// alone (score_window_items), so that both add in one order.
#pragma once

#include "ranking/window_bounds.h"

namespace tovi {

// One step of a cell's sum, taken one addition at a time in item order:
// where nbhd (1 near, 2 far, 3 either; any other value none) selects the
// item that the two representations rank a and b, adds |a - b| to the cell
// and counts the item. The sum ends with cell / count; the cell is never
// cleared first.
inline void add_if_selected(double &cell, int &count, int nbhd, WindowBounds w, int a, int b) {
    // Plain copies of the bounds: read through w, g++ 12 keeps the test of
    // nbhd inside a caller's loop instead of choosing once before it.
    const int near_last = w.near_last, far_first = w.far_first;
    const bool near = in_near_window(a, near_last) || in_near_window(b, near_last);
    const bool far = a >= far_first || b >= far_first;
    const bool chosen = nbhd == 1 ? near : nbhd == 2 ? far : nbhd == 3 ? (near || far) : false;
    if (!chosen) return;
    cell = cell + static_cast<double>(a > b ? a - b : b - a);
    ++count;
}

}  // namespace tovi
