/*
 * Maps an instruction set to the function that fills dissimilarity rows: the baseline is
 * instantiated here in every build, the wider ones are compiled separately or null.
 */
#include "dissimilarity/row_kernels.h"

#include "dissimilarity/block_kernels.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// src/simd/avx2.cpp, compiled with -mavx2 -mfma.
void fill_rows_avx2(Measure, const Panels &, const int *, int, double *, std::size_t, std::size_t, std::size_t);
#else
// A null pointer under the function's own name keeps fill_rows_for the same in builds without
// these kernels.
constexpr FillRows fill_rows_avx2 = nullptr;
#endif
#ifdef TOVI_HAVE_AVX512_KERNELS
// src/simd/avx512.cpp, compiled with -mavx512f and its subsets.
void fill_rows_avx512(Measure, const Panels &, const int *, int, double *, std::size_t, std::size_t, std::size_t);
#else
constexpr FillRows fill_rows_avx512 = nullptr;
#endif

namespace {
void fill_rows_baseline(Measure measure, const Panels &panels, const int *items, int jn, double *out,
                        std::size_t out_stride, std::size_t first, std::size_t last) {
    kernels::fill_rows<kernels::v2d>(measure, panels, items, jn, out, out_stride, first, last);
}
}  // namespace

// The explicit FillRows lets functions and null constants alike pass as one pointer type.
FillRows fill_rows_for(Isa isa) { return choose_for_isa<FillRows>(isa, fill_rows_baseline, fill_rows_avx2, fill_rows_avx512); }

}  // namespace tovi
