// One item's cells in qtovi's layout (score[j + k * nitem]) from its two rank
// vectors, on an instruction set of the test's choice: score_cells as the
// per-item loop calls it.
#pragma once

#include <cstddef>

#include "common/isa.h"
#include "score/score.h"
#include "score/window_sums.h"

namespace testing_support {

inline void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank, const int *yrank,
                       double *score, tovi::Isa isa = tovi::Isa::automatic) {
    tovi::score_cells(nitem, nfrac, frac, nbhd, xrank, yrank, score + j, static_cast<std::size_t>(nitem),
                      tovi::window_sums_for(isa));
}

}  // namespace testing_support
