// Dissimilarities for data without missing values. Sums run over the
// coordinates in ascending order and are stored in the entry after every term.
#pragma once

#include "item_rows.h"

namespace tovi {

// Mean 0 and population standard deviation 1, in place; no guard on a zero
// spread (the row then becomes NaN).
void standardize_row(double *row, int count);
void standardize_items(ItemRows &xrows, ItemRows &yrows, int nitem);

// entry += sum of (current[k] - other[k])^2
void add_squared_distance(const double *current, const double *other, int count, double &entry);
// entry -= sum of other[k] * current[k]
void subtract_inner_product(const double *current, const double *other, int count, double &entry);

}  // namespace tovi
