/*
 * Validates a request's layout, metric and values, then turns it into the row source that matches.
 * The check comes first, because the construction step has no error result and falls back to
 * defaults for values it does not recognise.
 */
#include "dissimilarity/request_sides.h"

#include "dissimilarity/coordinate_rows.h"
#include "dissimilarity/dissimilarity_matrix.h"

namespace tovi {

int check_representation(const tovi_representation &rep, int nitem) {
    switch (rep.layout) {
        case TOVI_COORDINATES:
            // A range test: it holds only while the accepted metrics are numbered without gaps
            // between these two.
            if (rep.dim < 0 || rep.metric < TOVI_SQEUCLIDEAN || rep.metric > TOVI_MANHATTAN) return TOVI_INVALID;
            // Null values pass when there is nothing to read, with no items or zero dimensions.
            return rep.values == nullptr && nitem > 0 && rep.dim > 0 ? TOVI_INVALID : TOVI_OK;
        case TOVI_SQUARE:
        case TOVI_SQUARE_BY_ROWS: return rep.values == nullptr && nitem > 0 ? TOVI_INVALID : TOVI_OK;
        // One item has no pairs, so null is accepted up to nitem 1.
        case TOVI_CONDENSED: return rep.values == nullptr && nitem > 1 ? TOVI_INVALID : TOVI_OK;
        default: return TOVI_INVALID;
    }
}

std::unique_ptr<Representation> make_representation(const tovi_representation &rep, int nitem, int complete,
                                                    int threads, Isa isa) {
    switch (rep.layout) {
        case TOVI_SQUARE:
            return std::make_unique<DissimilarityMatrix>(rep.values, nitem, DissimilarityMatrix::Layout::square);
        case TOVI_SQUARE_BY_ROWS:
            return std::make_unique<DissimilarityMatrix>(rep.values, nitem, DissimilarityMatrix::Layout::square_by_rows);
        case TOVI_CONDENSED:
            return std::make_unique<DissimilarityMatrix>(rep.values, nitem, DissimilarityMatrix::Layout::condensed);
        // Coordinates go on to the metric switch, as would an unchecked layout.
        default: break;
    }
    switch (rep.metric) {
        case TOVI_COSINE:
        case TOVI_MANHATTAN:
            return std::make_unique<MeasuredPanels>(rep.values, nitem, rep.dim, rep.metric == TOVI_COSINE, complete,
                                                    threads, isa);
        case TOVI_EUCLIDEAN:
            // Squaring keeps the order of distances: 2 and 3 become 4 and 9, so ranks are
            // unchanged.
            return std::make_unique<CoordinatePanels>(rep.values, nitem, rep.dim, TOVI_SQEUCLIDEAN, complete, threads,
                                                      isa);
        default:
            return std::make_unique<CoordinatePanels>(rep.values, nitem, rep.dim, rep.metric, complete, threads, isa);
    }
}

}  // namespace tovi
