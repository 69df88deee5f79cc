/*
 * Answers whether an instruction set can run here and keeps one process-wide override of the
 * choice.
 */
#include "simd/isa.h"

#include <atomic>

namespace tovi {

namespace {
std::atomic<Isa> forced{Isa::automatic};
}  // namespace

bool isa_available(Isa isa) {
    switch (isa) {
        case Isa::automatic:
        case Isa::baseline: return true;
        case Isa::avx2:
#if defined(TOVI_HAVE_AVX2_KERNELS) && (defined(__x86_64__) || defined(__i386__))
            // The feature name exists only on x86, hence the architecture test above.
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

// Relaxed order suffices: the value publishes no other data.
void force_isa(Isa isa) { forced.store(isa, std::memory_order_relaxed); }
Isa forced_isa() { return forced.load(std::memory_order_relaxed); }

}  // namespace tovi
