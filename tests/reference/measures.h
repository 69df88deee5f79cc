// The per-pair dissimilarities written out plainly, one pair at a time: the
// literal implementation computes with them, and the tests hold the module's
// vector kernels and its standardised panel copy to them bit for bit. Sums
// run over the coordinates in ascending order and are stored in the entry
// after every term.
#pragma once

#include <cstddef>
#include <vector>

#include "dissimilarity/metrics.h"

namespace oracle {

// Mean 0 and population standard deviation 1, in place; no guard on a zero
// spread (the row then becomes NaN).
void standardize_row(double *row, int count);

// *entry += sum of (current[k] - other[k])^2
void add_squared_distance(const double *current, const double *other, int count, double *entry);
// *entry -= sum of other[k] * current[k]
void subtract_inner_product(const double *current, const double *other, int count, double *entry);

// The missing code, -1e20 within 1e-12; NaN is a present value.
bool is_missing(double v);
// The sum of squared differences over the c positions present in both rows,
// scaled up to all n: left as it is when c == n, (sum / c) * n when
// 0 < c < n, NaN when c == 0.
void add_present_squared_distance(const double *a, const double *b, int n, double *entry);
// One-pass Pearson correlation of the pairs present in both rows, rounded to
// single precision; fewer than two such pairs give NaN.
float pairwise_corr(const double *a, const double *b, int n);

// A copy of one input matrix with one contiguous row per item.
struct ItemRows {
    int dim = 0;                 // coordinates per item; 0 when the argument was 0 or less
    std::vector<double> values;  // item i's coordinates at values[i * dim ...]

    const double *row(int i) const { return values.data() + static_cast<std::size_t>(i) * dim; }
    double *row(int i) { return values.data() + static_cast<std::size_t>(i) * dim; }
};

// mat is nitem x dim, column-major; the values are copied unchanged.
ItemRows copy_item_rows(const double *mat, int nitem, int dim);
void standardize_items(ItemRows &xrows, ItemRows &yrows, int nitem);

// diss[i] = the measure between item j and item i, for every item i, with
// item j's row as the first operand: qtovi's measures as written out here,
// every other by its scalar definition in the table of metrics.
void fill_dissimilarities(tovi::Measure measure, const ItemRows &rows, int nitem, int j, double *diss);

}  // namespace oracle
