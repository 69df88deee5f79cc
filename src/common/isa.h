// Run-time choice of the instruction set. Each stage that has vector code
// (the dissimilarity rows, the classes of few-valued rows, the score's sums)
// keeps one version per set and picks it here; every choice gives the same
// bits, it only changes how many entries are computed at once.
#pragma once

namespace tovi {

enum class Isa { automatic, baseline, avx2, avx512 };

// Whether this build holds the set and this processor runs it.
bool isa_available(Isa isa);

// A name for messages: "baseline", "avx2", "avx512".
const char *isa_name(Isa isa);

// The widest version that the build has (not null), the call may use (the
// set asked for or a narrower one; automatic: any) and the processor runs;
// the baseline otherwise.
template <class F>
F choose_for_isa(Isa isa, F baseline, F avx2, F avx512 = nullptr) {
    const bool any = isa == Isa::automatic;
    if (avx512 != nullptr && (any || isa == Isa::avx512) && isa_available(Isa::avx512)) return avx512;
    if (avx2 != nullptr && (any || isa == Isa::avx2 || isa == Isa::avx512) && isa_available(Isa::avx2)) return avx2;
    return baseline;
}

// For tests: the set of the calls that start from now on (automatic: the
// best one). A call reads it once, when it sets up, so that a call already
// running keeps its set. An unavailable set falls back to the baseline.
void force_isa(Isa isa);
Isa forced_isa();

}  // namespace tovi
