#include "complete_measures.h"

#include <cmath>

namespace tovi {

void standardize_row(double *row, int count) {
    if (count <= 0) return;
    const double n = count;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum = sum + row[k];
    const double m = sum / n;
    double ss = 0.0;
    for (int k = 0; k < count; ++k) {
        const double d = row[k] - m;
        ss = ss + d * d;
    }
    const double s = std::sqrt(ss / n);
    // A division per value, not a multiplication by 1/s: the two differ in
    // the last bit.
    for (int k = 0; k < count; ++k) row[k] = (row[k] - m) / s;
}

void standardize_items(ItemRows &xrows, ItemRows &yrows, int nitem) {
    for (int i = 0; i < nitem; ++i) {
        standardize_row(xrows.row(i), xrows.dim);
        standardize_row(yrows.row(i), yrows.dim);
    }
}

void add_squared_distance(const double *current, const double *other, int count, double &entry) {
    for (int k = 0; k < count; ++k) {
        const double d = current[k] - other[k];
        entry = entry + d * d;
    }
}

void subtract_inner_product(const double *current, const double *other, int count, double &entry) {
    for (int k = 0; k < count; ++k) {
        const double p = other[k] * current[k];
        entry = entry - p;
    }
}

}  // namespace tovi
