#include "dissimilarity_matrix.h"

namespace tovi {

namespace {

// The rows of consecutive items are consecutive entries of each column, so
// that one pass down the columns reads each of their cache lines once.
void fill_square(const double *values, std::size_t n, std::size_t j0, std::size_t jn, double *out,
                 std::size_t out_stride) {
    for (std::size_t i = 0; i < n; ++i) {
        const double *column = values + i * n + j0;
        for (std::size_t jj = 0; jj < jn; ++jj) out[jj * out_stride + i] = column[jj];
    }
}

// Row j of the triangle starts at start(j) and holds the entries for items
// j+1 .. n-1; the entry of the pair (i, j), i < j, is at start(i) + j - i - 1.
std::size_t start(std::size_t n, std::size_t j) { return j * (2 * n - j - 1) / 2; }

void fill_condensed(const double *values, std::size_t n, std::size_t j, double *row) {
    for (std::size_t i = 0; i < j; ++i) row[i] = values[start(n, i) + j - i - 1];
    row[j] = 0.0;
    const double *after = values + start(n, j);
    for (std::size_t i = j + 1; i < n; ++i) row[i] = after[i - j - 1];
}

}  // namespace

void DissimilarityMatrix::fill(int j0, int jn, double *out, std::size_t out_stride) const {
    if (nitem <= 0 || jn <= 0) return;
    const std::size_t n = static_cast<std::size_t>(nitem);
    if (layout == Layout::square) return fill_square(values, n, j0, jn, out, out_stride);
    for (int jj = 0; jj < jn; ++jj) fill_condensed(values, n, static_cast<std::size_t>(j0 + jj), out + jj * out_stride);
}

}  // namespace tovi
