#include "input/panels.h"

#include <cstring>

#include "input/missing.h"
#include "input/standardize.h"

namespace tovi {

Panels copy_panels(const double *mat, int nitem, int dim, bool standardize, bool mark_missing) {
    Panels panels;
    panels.dim = dim > 0 ? dim : 0;
    panels.nitem = nitem > 0 ? nitem : 0;
    const std::size_t n = static_cast<std::size_t>(panels.nitem);
    panels.stride = (n + lane_block - 1) / lane_block * lane_block;
    // With no coordinates every item's pointer still has to point into a
    // buffer: one panel of zeros that is never read.
    const std::size_t coords = static_cast<std::size_t>(panels.dim);
    panels.values.assign(coords > 0 ? panels.stride * coords : std::size_t{lane_block}, 0.0);
    // The caller's matrix may lie at any address (numpy arrays rebuilt from
    // network frames, as Dask workers receive them, often do not sit on 8
    // bytes): each value is read by memcpy, which any address allows, so that
    // the host need not copy the matrix to align it first.
    const auto *bytes = reinterpret_cast<const unsigned char *>(mat);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < static_cast<std::size_t>(panels.dim); ++c)
            std::memcpy(&panels.at(i)[c * lane_block], bytes + (i + c * n) * sizeof(double), sizeof(double));
    if (standardize && panels.dim > 0) {
        // The same routine on the same row values: the same bits.
        std::vector<double> row(coords);
        for (std::size_t i = 0; i < n; ++i) {
            double *item = panels.at(i);
            for (std::size_t c = 0; c < coords; ++c) row[c] = item[c * lane_block];
            standardize_row(row.data(), panels.dim);
            for (std::size_t c = 0; c < coords; ++c) item[c * lane_block] = row[c];
        }
    }
    if (mark_missing) {
        panels.missing.resize(panels.values.size());
        for (std::size_t k = 0; k < panels.values.size(); ++k) panels.missing[k] = is_missing(panels.values[k]) ? -1 : 0;
    }
    return panels;
}

}  // namespace tovi
