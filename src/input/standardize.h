// The standardisation of item rows for the correlation of complete data.
#pragma once

namespace tovi {

// Mean 0 and population standard deviation 1, in place; no guard on a zero
// spread (the row then becomes NaN).
void standardize_row(double *row, int count);

}  // namespace tovi
