// A request's representation (tovi_ext.h) as the source of its rows:
// coordinates with any of the metrics, or a matrix of dissimilarities.
#pragma once

#include <memory>

#include "dissimilarity/metrics.h"
#include "dissimilarity/representation.h"
#include "tovi_ext.h"

namespace tovi {

// TOVI_OK, or TOVI_INVALID for a layout or metric not known, a negative
// dimension, or no values where some are needed. The sizes of the arrays
// are the caller's to get right. Inline: the hosts' request check
// (entry/host_rules.cpp) is linked without the stages.
inline int check_representation(const tovi_representation &rep, int nitem) {
    switch (rep.layout) {
        case TOVI_COORDINATES:
            if (rep.dim < 0 || find_metric(rep.metric) == nullptr) return TOVI_INVALID;
            return rep.values == nullptr && nitem > 0 && rep.dim > 0 ? TOVI_INVALID : TOVI_OK;
        case TOVI_SQUARE:
        case TOVI_SQUARE_BY_ROWS: return rep.values == nullptr && nitem > 0 ? TOVI_INVALID : TOVI_OK;
        case TOVI_CONDENSED: return rep.values == nullptr && nitem > 1 ? TOVI_INVALID : TOVI_OK;
        default: return TOVI_INVALID;
    }
}

// rep must pass check_representation. complete as qtovi's: with 0, a
// coordinate of -1e20 is missing; a matrix has no missing values (its
// entries are ranked as given). Coordinates are copied; a matrix is read in
// place while the call runs. Throws std::bad_alloc.
//
// Coordinates are measured as the metric's row of the table says
// (metrics.h): TOVI_SQEUCLIDEAN, TOVI_CORRELATION and TOVI_INNER are qtovi's
// metrics 1, 2 and 3 exactly, with missing values too. Coordinates are
// copied over threads threads (copy_panels).
std::unique_ptr<Representation> make_representation(const tovi_representation &rep, int nitem, int complete,
                                                    int threads = 1);

}  // namespace tovi
