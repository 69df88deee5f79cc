/*
 * Computes dissimilarities one pair of items at a time with plain scalar loops. A column-major
 * matrix is first copied into one contiguous row per item, the rows may then be standardised in
 * place, and fill_dissimilarities compares one item's row with each row, choosing the pair routine
 * by measure. The routines that take an entry pointer accumulate into what is already there, so
 * their caller has to start the entry at zero.
 */
#include "reference/measures.h"

#include <cmath>
#include <limits>

namespace oracle {

namespace {
const double missing_code = -1e20;
const double missing_tol = 1e-12;
}  // namespace

void standardize_row(double *row, int count) {
    if (count <= 0) return;
    double sum = 0;
    for (int k = 0; k < count; k++) sum = sum + row[k];
    double m = sum / (double)count;
    double ss = 0;
    for (int k = 0; k < count; k++) {
        double d = row[k] - m;
        ss = ss + d * d;
    }
    // The divisor is count, not count - 1: the row {1, 3} has mean 2 and s = 1, and becomes {-1,
    // 1}.
    double s = std::sqrt(ss / (double)count);
    for (int k = 0; k < count; k++) row[k] = (row[k] - m) / s;
}

void add_squared_distance(const double *current, const double *other, int count, double *entry) {
    for (int k = 0; k < count; k++) {
        double d = current[k] - other[k];
        *entry = *entry + d * d;
    }
}

void subtract_inner_product(const double *current, const double *other, int count, double *entry) {
    for (int k = 0; k < count; k++) {
        double p = other[k] * current[k];
        *entry = *entry - p;
    }
}

// Doubles near 1e20 lie 16384 apart, so the tolerance lets in no neighbour of the code. A NaN
// compares false and so counts as present.
bool is_missing(double v) { return std::fabs(v - missing_code) < missing_tol; }

void add_present_squared_distance(const double *a, const double *b, int n, double *entry) {
    int used = 0;
    for (int k = 0; k < n; k++) {
        if (is_missing(a[k])) continue;
        if (is_missing(b[k])) continue;
        double d = a[k] - b[k];
        *entry = *entry + d * d;
        used = used + 1;
    }
    // Also taken when n is 0, before the division below could divide by zero.
    if (used == 0) {
        *entry = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // With nothing missing the sum is returned untouched, since dividing and multiplying again
    // could change its last bits. Otherwise a sum of 6 over 3 of 4 coordinates becomes 6 / 3 * 4 =
    // 8.
    if (used == n) return;
    *entry = (*entry / (double)used) * (double)n;
}

float pairwise_corr(const double *a, const double *b, int n) {
    int c = 0;
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    for (int k = 0; k < n; k++) {
        if (is_missing(a[k])) continue;
        if (is_missing(b[k])) continue;
        c = c + 1;
        sa = sa + a[k];
        sb = sb + b[k];
        sab = sab + a[k] * b[k];
        saa = saa + a[k] * a[k];
        sbb = sbb + b[k] * b[k];
    }
    double cd = (double)c;
    double num = cd * sab - sb * sa;
    double vb = cd * sbb - sb * sb;
    double va = cd * saa - sa * sa;
    // With no pair or a single finite one, the numerator and both variance terms are 0, and 0 / 0
    // gives the NaN returned below.
    double r = num / std::sqrt(vb * va);
    if (std::isnan(r)) return std::numeric_limits<float>::quiet_NaN();
    // IEEE rounding to single precision, overflowing to infinity.
    if (std::fabs(r) >= 0x1.ffffffp+127) return r > 0 ? INFINITY : -INFINITY;
    return (float)r;
}

ItemRows copy_item_rows(const double *mat, int nitem, int dim) {
    ItemRows rows;
    rows.dim = dim > 0 ? dim : 0;
    // Negative counts become 0, which yields an empty copy; the unsigned wide type also keeps the
    // index products out of int arithmetic.
    const std::size_t n = nitem > 0 ? static_cast<std::size_t>(nitem) : 0;
    rows.values.resize(n * rows.dim);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < static_cast<std::size_t>(rows.dim); ++c)
            rows.values[i * rows.dim + c] = mat[i + c * n];
    return rows;
}

void standardize_items(ItemRows &xrows, ItemRows &yrows, int nitem) {
    for (int i = 0; i < nitem; ++i) {
        standardize_row(xrows.row(i), xrows.dim);
        standardize_row(yrows.row(i), yrows.dim);
    }
}

void fill_dissimilarities(tovi::Measure measure, const ItemRows &rows, int nitem, int j, double *diss) {
    const double *current = rows.row(j);
    // Item j gets no special case: diss[j] holds the measure of its row with itself.
    for (int i = 0; i < nitem; ++i) {
        const double *other = rows.row(i);
        double entry = 0.0;
        switch (measure) {
            case tovi::Measure::squared_distance: add_squared_distance(current, other, rows.dim, &entry); break;
            case tovi::Measure::negative_inner_product: subtract_inner_product(current, other, rows.dim, &entry); break;
            case tovi::Measure::present_squared_distance:
                add_present_squared_distance(current, other, rows.dim, &entry);
                break;
            // Negated so that a higher correlation means a smaller dissimilarity; the value has
            // already been rounded to float before it is widened again.
            case tovi::Measure::negative_correlation: entry = -(double)pairwise_corr(current, other, rows.dim); break;
            default: entry = tovi::scalar_definition(measure)(current, other, rows.dim); break;
        }
        diss[i] = entry;
    }
}

}  // namespace oracle
