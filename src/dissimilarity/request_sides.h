// A request's representation (tovi_ext.h) as the source of its rows:
// coordinates with any of the metrics, or a matrix of dissimilarities.
#pragma once

#include <memory>

#include "dissimilarity/representation.h"
#include "tovi_ext.h"

namespace tovi {

// TOVI_OK, or TOVI_INVALID for a layout or metric not known, a negative
// dimension, or no values where some are needed. The sizes of the arrays
// are the caller's to get right.
int check_representation(const tovi_representation &rep, int nitem);

// rep must pass check_representation. complete as qtovi's: with 0, a
// coordinate of -1e20 is missing; a matrix has no missing values (its
// entries are ranked as given). Coordinates are copied; a matrix is read in
// place while the call runs. Throws std::bad_alloc.
//
// TOVI_SQEUCLIDEAN, TOVI_CORRELATION and TOVI_INNER are qtovi's metrics
// 1, 2 and 3 exactly, with missing values too (where qtovi takes any metric
// but 1 as the correlation). TOVI_EUCLIDEAN is ranked by the squared
// distance (coordinate_measures.h says why). Coordinates are copied over
// threads threads (copy_panels); their rows are filled on the instruction
// set isa.
std::unique_ptr<Representation> make_representation(const tovi_representation &rep, int nitem, int complete,
                                                    int threads, Isa isa);

}  // namespace tovi
