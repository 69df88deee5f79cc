/*
 * Copies a column-major matrix so that each item's coordinates lie side by side: with 3 items,
 * coordinate 1 of item 2 is read from mat[5] and written to values[2 * dim + 1].
 */
#include "item_rows.h"

namespace tovi {

ItemRows copy_item_rows(const double *mat, int nitem, int dim) {
    ItemRows rows;
    rows.dim = dim > 0 ? dim : 0;
    const std::size_t n = nitem > 0 ? static_cast<std::size_t>(nitem) : 0;
    rows.values.resize(n * rows.dim);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < static_cast<std::size_t>(rows.dim); ++c)
            rows.values[i * rows.dim + c] = mat[i + c * n];
    return rows;
}

}  // namespace tovi
