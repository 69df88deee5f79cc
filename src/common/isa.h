// common/: what every stage uses. In: nothing from the stages. Out: the
// instruction-set choice (here), one dispatch of each stage's vector code
// over the sets (dispatch.h, kernel_set.h), the vector operations
// (vector_ops.h), the target's forms (target.h) and the lanes' shared size
// (lanes.h).
//
// Run-time choice of the instruction set. Each stage that has vector code
// (the dissimilarity rows, the ranking's classes and selection, the score's
// sums) keeps one version per set (common/dispatch.h) and picks it here;
// every choice gives the same bits, it only changes how many entries are
// computed at once.
#pragma once

namespace tovi {

enum class Isa { automatic, baseline, avx2, avx512 };

// Whether this build holds the set and this processor runs it.
bool isa_available(Isa isa);

// A name for messages: "baseline", "avx2", "avx512".
const char *isa_name(Isa isa);

// The set whose kernels a call that may use isa runs: the widest one that
// the build holds, the call may use (the set asked for or a narrower one;
// automatic: any) and the processor runs; the baseline otherwise. Every
// stage holds all the sets the build holds (common/dispatch.h), so this one
// choice serves them all.
inline Isa chosen_isa(Isa isa) {
    const bool any = isa == Isa::automatic;
    if ((any || isa == Isa::avx512) && isa_available(Isa::avx512)) return Isa::avx512;
    if ((any || isa == Isa::avx2 || isa == Isa::avx512) && isa_available(Isa::avx2)) return Isa::avx2;
    return Isa::baseline;
}

// Doubles per vector in the kernels of a chosen set.
inline int double_lanes(Isa chosen) { return chosen == Isa::avx512 ? 8 : chosen == Isa::avx2 ? 4 : 2; }

}  // namespace tovi
