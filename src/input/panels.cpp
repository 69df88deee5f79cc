#include "columns.h"

#include "complete_measures.h"
#include "missing_measures.h"

namespace tovi {

Columns copy_columns(const double *mat, int nitem, int dim, bool standardize, bool mark_missing) {
    Columns cols;
    cols.dim = dim > 0 ? dim : 0;
    cols.nitem = nitem > 0 ? nitem : 0;
    const std::size_t n = static_cast<std::size_t>(cols.nitem);
    cols.stride = (n + lane_block - 1) / lane_block * lane_block;
    // With no coordinates every item's pointer still has to point into a
    // buffer: one panel of zeros that is never read.
    cols.values.assign(cols.dim > 0 ? cols.stride * cols.dim : lane_block, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < static_cast<std::size_t>(cols.dim); ++c) cols.at(i)[c * lane_block] = mat[i + c * n];
    if (standardize && cols.dim > 0) {
        // The same routine on the same row values: the same bits.
        std::vector<double> row(cols.dim);
        for (std::size_t i = 0; i < n; ++i) {
            double *item = cols.at(i);
            for (int c = 0; c < cols.dim; ++c) row[c] = item[c * lane_block];
            standardize_row(row.data(), cols.dim);
            for (int c = 0; c < cols.dim; ++c) item[c * lane_block] = row[c];
        }
    }
    if (mark_missing) {
        cols.missing.resize(cols.values.size());
        for (std::size_t k = 0; k < cols.values.size(); ++k) cols.missing[k] = is_missing(cols.values[k]) ? -1 : 0;
    }
    return cols;
}

}  // namespace tovi
