#include "dissimilarity/request_sides.h"

#include "dissimilarity/dissimilarity_matrix.h"
#include "dissimilarity/metrics.h"

namespace tovi {

std::unique_ptr<Representation> make_representation(const tovi_representation &rep, int nitem, int complete,
                                                    int threads) {
    switch (rep.layout) {
        case TOVI_SQUARE:
            return std::make_unique<DissimilarityMatrix>(rep.values, nitem, DissimilarityMatrix::Layout::square);
        case TOVI_SQUARE_BY_ROWS:
            return std::make_unique<DissimilarityMatrix>(rep.values, nitem, DissimilarityMatrix::Layout::square_by_rows);
        case TOVI_CONDENSED:
            return std::make_unique<DissimilarityMatrix>(rep.values, nitem, DissimilarityMatrix::Layout::condensed);
        default: break;
    }
    return std::make_unique<CoordinatePanels>(rep.values, nitem, rep.dim, *find_metric(rep.metric), complete, threads);
}

}  // namespace tovi
