// A representation given as the caller's own matrix of dissimilarities,
// read in place: an item's row is gathered from the matrix when it is
// needed, so a call holds a few rows of nitem values per thread and no copy.
// The entries are ranked as they are, NaN included, exactly as the rows
// that the measures make.
#pragma once

#include <cstddef>

#include "dissimilarity/representation.h"

namespace tovi {

// The number of values a condensed matrix of nitem items holds.
inline std::size_t condensed_size(int nitem) {
    const std::size_t n = nitem > 0 ? static_cast<std::size_t>(nitem) : 0;
    return n < 2 ? 0 : n * (n - 1) / 2;
}

class DissimilarityMatrix final : public Representation {
public:
    enum class Layout {
        square,          // nitem x nitem, column-major: item i's entry for item j at values[i + j * nitem]
        square_by_rows,  // nitem x nitem, row-major: item i's entry for item j at values[i * nitem + j]
        condensed,       // the upper triangle row by row (R's dist, scipy's pdist), diagonal 0
    };
    // values: the caller's, nitem * nitem or condensed_size(nitem) doubles,
    // read while the call runs and never written.
    DissimilarityMatrix(const double *values, int nitem, Layout layout);

    std::size_t row_stride() const override { return stride_; }
    // Entries 0 .. nitem-1 of each row; the padding is left alone.
    void fill(const int *items, int count, double *out, std::size_t out_stride) const override;

private:
    const double *values_;
    std::size_t nitem_, stride_;
    Layout layout_;
};

}  // namespace tovi
