// The instruction sets and ranking routes a test runs the computation on.
#pragma once

#include <vector>

#include "ranking/row_ranker.h"
#include "common/isa.h"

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

// The set and route of the calls that start while it lives; the automatic
// choices come back however the test ends.
struct Forced {
    explicit Forced(tovi::Isa isa, tovi::RankRoute route = tovi::RankRoute::automatic) {
        tovi::force_isa(isa);
        tovi::force_rank_route(route);
    }
    ~Forced() {
        tovi::force_isa(tovi::Isa::automatic);
        tovi::force_rank_route(tovi::RankRoute::automatic);
    }
    Forced(const Forced &) = delete;
    Forced &operator=(const Forced &) = delete;
};

}  // namespace testing_support
