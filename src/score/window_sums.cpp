/*
 * Picks the integer-sum kernel for an instruction set: four lanes built here, eight or sixteen
 * from units compiled with wider flags.
 */
#include "score/window_sums.h"

#include "score/window_kernels.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// src/simd/avx2.cpp, compiled with -mavx2.
void window_sums_avx2(int, int, const int *, const int *, const int *, const int *, std::int64_t *, int *);
#else
// A null under the function's name keeps window_sums_for free of conditionals; choose_for_isa
// passes over it to a narrower version.
constexpr WindowSums window_sums_avx2 = nullptr;
#endif
#ifdef TOVI_HAVE_AVX512_KERNELS
void window_sums_avx512(int, int, const int *, const int *, const int *, const int *, std::int64_t *, int *);
#else
constexpr WindowSums window_sums_avx512 = nullptr;
#endif

WindowSums window_sums_for(Isa isa) {
    return choose_for_isa<WindowSums>(isa, kernels::window_sums_any<4>, window_sums_avx2, window_sums_avx512);
}

}  // namespace tovi
