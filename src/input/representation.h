// One representation of a request (tovi_ext.h) as the source of its
// dissimilarity rows: coordinates copied once into panels and measured by a
// metric, or the caller's matrix of dissimilarities read in place. Made once
// per call and only read afterwards, so that every thread of the call can
// fill its own rows from the one source.
#pragma once

#include <cstddef>
#include <vector>

#include "../columns.h"
#include "../dissimilarity.h"
#include "../dissimilarity/coordinate_rows.h"
#include "dissimilarity_matrix.h"
#include "tovi_ext.h"

namespace tovi {

// TOVI_OK, or TOVI_INVALID for a layout or metric not known, a negative
// dimension, or no values where some are needed.
int check_representation(const tovi_representation &rep, int nitem);

class RowSource {
public:
    // rep must pass check_representation. complete as qtovi's: with 0, a
    // coordinate of -1e20 is missing (a matrix of dissimilarities has no
    // missing values: its entries, NaN included, are ranked as they are).
    // Throws std::bad_alloc when the copy cannot be made.
    RowSource(const tovi_representation &rep, int nitem, int complete);

    // The entries a row buffer needs: nitem rounded up to lane_block.
    std::size_t stride() const { return stride_; }

    // The dissimilarity rows of current items j0 .. j0+jn-1 into
    // out + (j - j0) * out_stride, out_stride >= stride(); entries
    // 0 .. nitem-1 of each are the row, those beyond are not to be read.
    void fill(int j0, int jn, double *out, std::size_t out_stride) const;

private:
    enum class Kind { qtovi_measure, coordinate_measure, matrix };
    Kind kind_;
    std::size_t stride_;
    Columns cols_;
    Measure measure_{};
    CoordinateMeasure coordinate_measure_{};
    std::vector<double> squares_;
    FillRows fill_rows_ = nullptr;
    FillCoordinateRows fill_coordinate_rows_ = nullptr;
    DissimilarityMatrix matrix_;
};

}  // namespace tovi
