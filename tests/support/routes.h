// The instruction sets and routes a test runs the computation on, and qtovi's
// call through its internal driver on a choice of them.
#pragma once

#include <vector>

#include "common/isa.h"
#include "entry/driver.h"
#include "ranking/routes.h"
#include "support/random_case.h"

namespace testing_support {

// The baseline, and every other set this build holds and this processor runs.
// A set it lacks is reported as skipped by Isa.Avx2IsChosenWhereTheProcessorRunsIt
// or Isa.Avx512IsChosenWhereTheProcessorRunsIt (kernels_test).
inline std::vector<tovi::Isa> available_isas() {
    std::vector<tovi::Isa> isas = {tovi::Isa::baseline};
    for (tovi::Isa isa : {tovi::Isa::avx2, tovi::Isa::avx512})
        if (tovi::isa_available(isa)) isas.push_back(isa);
    return isas;
}

inline const char *isa_name(tovi::Isa isa) { return tovi::isa_name(isa); }

// run(qtovi, c) on the given routes: the case's score after the call.
inline std::vector<double> run(const tovi::Routes &routes, const Case &c) {
    std::vector<double> score = c.score;
    const tovi::Call call{c.x.data(), c.y.data(), c.nitem, c.xdim, c.ydim, c.frac.data(),
                          c.nfrac,    c.metric,   c.nbhd,  c.complete};
    if (call.nitem > 0) tovi::score_items(call, 0, call.nitem, score.data(), routes);
    return score;
}

}  // namespace testing_support
