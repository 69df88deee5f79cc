#include "dissimilarity/dissimilarity_matrix.h"

#include <algorithm>

#include "input/panels.h"

namespace tovi {

namespace {

// Row j of the triangle starts at start(j) and holds the entries for items
// j+1 .. n-1; the entry of the pair (i, j), i < j, is at start(i) + j - i - 1.
std::size_t start(std::size_t n, std::size_t j) { return j * (2 * n - j - 1) / 2; }

// Entry i of item j's row, for i from `from` on.
void fill_condensed(const double *values, std::size_t n, std::size_t from, std::size_t j, double *row) {
    for (std::size_t i = from; i < j; ++i) row[i] = values[start(n, i) + j - i - 1];
    row[j] = 0.0;
    const double *after = values + start(n, j);
    for (std::size_t i = j + 1; i < n; ++i) row[i] = after[i - j - 1];
}

}  // namespace

DissimilarityMatrix::DissimilarityMatrix(const double *values, int nitem, Layout layout)
    : values_(values), nitem_(nitem > 0 ? static_cast<std::size_t>(nitem) : 0), layout_(layout) {
    stride_ = (nitem_ + lane_block - 1) / lane_block * lane_block;
}

void DissimilarityMatrix::fill(const int *items, int count, double *out, std::size_t out_stride) const {
    if (count <= 0 || nitem_ == 0) return;
    const std::size_t n = nitem_;
    if (layout_ == Layout::square_by_rows) {
        for (int r = 0; r < count; ++r) {
            const double *row = values_ + static_cast<std::size_t>(items[r]) * n;
            std::copy(row, row + n, out + static_cast<std::size_t>(r) * out_stride);
        }
        return;
    }
    if (layout_ == Layout::condensed) {
        // Below the smallest of the items, their entries lie in rows of the
        // triangle, side by side for a run of items: one cache line of each
        // row serves them all. From there each item's row is read on its own.
        const std::size_t low = static_cast<std::size_t>(*std::min_element(items, items + count));
        for (std::size_t i = 0; i < low; ++i) {
            const double *row_i = values_ + start(n, i) - i - 1;  // entry j at row_i[j]
            for (int r = 0; r < count; ++r) out[static_cast<std::size_t>(r) * out_stride + i] = row_i[items[r]];
        }
        for (int r = 0; r < count; ++r)
            fill_condensed(values_, n, low, static_cast<std::size_t>(items[r]), out + static_cast<std::size_t>(r) * out_stride);
        return;
    }
    // The rows of the pass's items are entries of each column: for a run of
    // items, one cache line of every column serves them all. The columns
    // lie a row apart, too far for the processor to guess the next: the
    // line eight columns ahead is asked for early (at n = 5000 that took a
    // fifth to a third off the time of the reads).
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        const double *column = values_ + i * n;
        if (i + ahead < n) __builtin_prefetch(column + ahead * n + items[0]);
        for (int r = 0; r < count; ++r) out[static_cast<std::size_t>(r) * out_stride + i] = column[items[r]];
    }
}

}  // namespace tovi
