// Run-time choice of the instruction set. Each stage that has vector code
// (the dissimilarity rows, the classes of few-valued rows, the score's sums)
// keeps one version per set and picks it here; every choice gives the same
// bits, it only changes how many entries are computed at once.
#pragma once

namespace tovi {

enum class Isa { automatic, baseline, avx2 };

// Whether this build holds the set and this processor runs it.
bool isa_available(Isa isa);

// The AVX2 version where the build has it (not null), the call may use it
// and the processor runs it; the baseline otherwise.
template <class F>
F choose_for_isa(Isa isa, F baseline, F avx2) {
    const bool wanted = isa == Isa::automatic || isa == Isa::avx2;
    return avx2 != nullptr && wanted && isa_available(Isa::avx2) ? avx2 : baseline;
}

// For tests: the set of the calls that start from now on (automatic: the
// best one). A call reads it once, when it sets up, so that a call already
// running keeps its set. An unavailable set falls back to the baseline.
void force_isa(Isa isa);
Isa forced_isa();

}  // namespace tovi
