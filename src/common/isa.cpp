#include "common/isa.h"

namespace tovi {

bool isa_available(Isa isa) {
    switch (isa) {
        case Isa::automatic:
        case Isa::baseline: return true;
        case Isa::avx2:
#if defined(TOVI_HAVE_AVX2_KERNELS) && (defined(__x86_64__) || defined(__i386__))
            // With FMA for the fused differences; every processor with AVX2
            // made so far has it.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
            return false;
#endif
        case Isa::avx512:
            // The subsets that the kernels' flags name: F, DQ, BW and VL.
#if defined(TOVI_HAVE_AVX512_KERNELS) && (defined(__x86_64__) || defined(__i386__))
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
            return false;
#endif
    }
    return false;
}

const char *isa_name(Isa isa) {
    switch (isa) {
        case Isa::automatic: return "automatic";
        case Isa::baseline: return "baseline";
        case Isa::avx2: return "avx2";
        case Isa::avx512: return "avx512";
    }
    return "?";
}

}  // namespace tovi
