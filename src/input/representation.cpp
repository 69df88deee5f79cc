#include "representation.h"

namespace tovi {

namespace {

bool known_metric(int metric) { return metric >= TOVI_SQEUCLIDEAN && metric <= TOVI_MANHATTAN; }

// Euclidean ranks are the squared distance's (coordinate_measures.h), and
// the inner product is qtovi's: these three metrics take qtovi's measure
// exactly as a qtovi call with that metric code would.
int qtovi_metric_code(int metric) { return metric == TOVI_EUCLIDEAN ? TOVI_SQEUCLIDEAN : metric; }

}  // namespace

int check_representation(const tovi_representation &rep, int nitem) {
    switch (rep.layout) {
        case TOVI_COORDINATES:
            if (rep.dim < 0 || !known_metric(rep.metric)) return TOVI_INVALID;
            if (rep.values == nullptr && nitem > 0 && rep.dim > 0) return TOVI_INVALID;
            return TOVI_OK;
        case TOVI_SQUARE:
            return rep.values == nullptr && nitem > 0 ? TOVI_INVALID : TOVI_OK;
        case TOVI_CONDENSED:
            return rep.values == nullptr && nitem > 1 ? TOVI_INVALID : TOVI_OK;
        default: return TOVI_INVALID;
    }
}

RowSource::RowSource(const tovi_representation &rep, int nitem, int complete) {
    const std::size_t n = nitem > 0 ? static_cast<std::size_t>(nitem) : 0;
    stride_ = (n + lane_block - 1) / lane_block * lane_block;
    if (rep.layout != TOVI_COORDINATES) {
        kind_ = Kind::matrix;
        matrix_.values = rep.values;
        matrix_.nitem = static_cast<int>(n);
        matrix_.layout =
            rep.layout == TOVI_SQUARE ? DissimilarityMatrix::Layout::square : DissimilarityMatrix::Layout::condensed;
        return;
    }
    const bool mark_missing = complete == 0;
    if (rep.metric == TOVI_COSINE || rep.metric == TOVI_MANHATTAN) {
        kind_ = Kind::coordinate_measure;
        const bool cosine = rep.metric == TOVI_COSINE;
        coordinate_measure_ = cosine ? (mark_missing ? CoordinateMeasure::present_cosine : CoordinateMeasure::cosine)
                                     : (mark_missing ? CoordinateMeasure::present_manhattan : CoordinateMeasure::manhattan);
        cols_ = copy_columns(rep.values, static_cast<int>(n), rep.dim, false, mark_missing);
        if (coordinate_measure_ == CoordinateMeasure::cosine) squares_ = sums_of_squares(cols_);
        fill_coordinate_rows_ = fill_coordinate_rows_for(forced_isa());
        return;
    }
    kind_ = Kind::qtovi_measure;
    const int code = qtovi_metric_code(rep.metric);
    measure_ = choose_measure(code, complete);
    cols_ = copy_columns(rep.values, static_cast<int>(n), rep.dim, standardizes(code, complete), mark_missing);
    fill_rows_ = fill_rows_for(forced_isa());
}

void RowSource::fill(int j0, int jn, double *out, std::size_t out_stride) const {
    switch (kind_) {
        case Kind::qtovi_measure: return fill_rows_(measure_, cols_, j0, jn, out, out_stride);
        case Kind::coordinate_measure:
            return fill_coordinate_rows_(coordinate_measure_, cols_, squares_.data(), j0, jn, out, out_stride);
        case Kind::matrix: return matrix_.fill(j0, jn, out, out_stride);
    }
}

}  // namespace tovi
