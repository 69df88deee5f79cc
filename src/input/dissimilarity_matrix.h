// A representation given as the caller's own matrix of dissimilarities,
// read in place: a current item's row is gathered from the matrix when it is
// needed, so a call holds a few rows of nitem values and no copy.
#pragma once

#include <cstddef>

namespace tovi {

struct DissimilarityMatrix {
    enum class Layout {
        square,     // nitem x nitem, column-major: item i's entry for item j at values[i + j * nitem]
        condensed,  // the upper triangle row by row (R's dist, scipy's pdist), diagonal 0
    };
    const double *values = nullptr;
    int nitem = 0;
    Layout layout = Layout::square;

    // Rows of items j0 .. j0+jn-1, entries 0 .. nitem-1 of each, into
    // out + (j - j0) * out_stride; the entries beyond nitem are left alone.
    void fill(int j0, int jn, double *out, std::size_t out_stride) const;
};

// The number of values a condensed matrix of nitem items holds.
inline std::size_t condensed_size(int nitem) {
    const std::size_t n = nitem > 0 ? static_cast<std::size_t>(nitem) : 0;
    return n < 2 ? 0 : n * (n - 1) / 2;
}

}  // namespace tovi
