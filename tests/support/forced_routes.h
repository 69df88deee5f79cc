// The instruction sets and ranking routes a test runs the computation on.
#pragma once

#include <vector>

#include "ranking/row_ranker.h"
#include "simd/isa.h"

namespace testing_support {

// The baseline, and every other set this build holds and this processor runs.
inline std::vector<tovi::Isa> available_isas() {
    std::vector<tovi::Isa> isas = {tovi::Isa::baseline};
    if (tovi::isa_available(tovi::Isa::avx2)) isas.push_back(tovi::Isa::avx2);
    return isas;
}

inline const char *isa_name(tovi::Isa isa) {
    return isa == tovi::Isa::avx2 ? "avx2" : isa == tovi::Isa::baseline ? "baseline" : "automatic";
}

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
