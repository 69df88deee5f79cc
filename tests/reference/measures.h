// The call's own copy of one input matrix, one contiguous row per item.
#pragma once

#include <cstddef>
#include <vector>

namespace tovi {

struct ItemRows {
    int dim = 0;                 // coordinates per item; 0 when the argument was 0 or less
    std::vector<double> values;  // item i's coordinates at values[i * dim ...]

    const double *row(int i) const { return values.data() + static_cast<std::size_t>(i) * dim; }
    double *row(int i) { return values.data() + static_cast<std::size_t>(i) * dim; }
};

// mat is nitem x dim, column-major; the values are copied unchanged.
ItemRows copy_item_rows(const double *mat, int nitem, int dim);

}  // namespace tovi
