// The call's own column-major copy of one input matrix: coordinate c of all
// items lies contiguous, so that one load feeds the same coordinate of
// several items into separate lanes. Each column is padded with zeros to a
// whole number of lane blocks; the padding's results are never read.
#pragma once

#include <cstddef>
#include <vector>

namespace tovi {

// Items per lane block: two vectors of four doubles (AVX2) or four of two.
inline constexpr int lane_block = 8;

struct Columns {
    int dim = 0;              // coordinates per item; 0 when the argument was 0 or less
    int nitem = 0;
    std::size_t stride = 0;   // nitem rounded up to lane_block
    std::vector<double> values;  // coordinate c of item i at values[c * stride + i]

    const double *column(int c) const { return values.data() + static_cast<std::size_t>(c) * stride; }
};

// mat is nitem x dim, column-major. With standardize set, every item's row is
// standardised by standardize_row, exactly as if done on a row-major copy.
Columns copy_columns(const double *mat, int nitem, int dim, bool standardize);

}  // namespace tovi
