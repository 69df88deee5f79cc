// The instruction set a stage's kernel file (STAGE/isa_kernels.cpp) is
// compiled for, included first by that file alone: the namespace of its
// versions, TOVI_KERNEL_SET (common/dispatch.h chooses among them), and the
// set's vectors, Doubles and Ints. Without a set's macro it is the baseline:
// two doubles per vector, SSE2 on every x86-64 and plain code elsewhere.
//
// AVX2 comes with FMA, for the distances' exact fused differences only;
// AVX-512 (F with DQ, BW and VL) has fused multiply-adds of its own, which no
// flag takes away. A compiler emits fused forms only where it contracts a
// product and a sum, which -ffp-contract=off (on every file; in the R
// package the pragmas of common/fp_contract_off.h) forbids, or where asked,
// as only the distances' exact differences do (difference_on_multipliers):
// every product is then rounded before it is added, so every set gives the
// same bits, and the test simd.NoFusedMultiplyAdd disassembles the objects
// to make sure (r/run_tests.sh those of the R package).
#pragma once

#include <cstdint>

#if defined(TOVI_KERNELS_AVX512)
#if !defined(__AVX512F__) || !defined(__AVX512DQ__) || !defined(__AVX512BW__) || !defined(__AVX512VL__)
#error "compile the AVX-512 kernels with -mavx512f -mavx512dq -mavx512bw -mavx512vl"
#endif
#define TOVI_KERNEL_SET isa_avx512
#define TOVI_KERNEL_BYTES 64
#elif defined(TOVI_KERNELS_AVX2)
#if !defined(__AVX2__) || !defined(__FMA__)
#error "compile the AVX2 kernels with -mavx2 -mfma"
#endif
#define TOVI_KERNEL_SET isa_avx2
#define TOVI_KERNEL_BYTES 32
#else
#define TOVI_KERNEL_SET isa_baseline
#define TOVI_KERNEL_BYTES 16
#endif

namespace tovi::TOVI_KERNEL_SET {

typedef double Doubles __attribute__((vector_size(TOVI_KERNEL_BYTES)));
// The score's integer sums take as many 32-bit ints per vector.
inline constexpr int int_lanes = TOVI_KERNEL_BYTES / sizeof(std::int32_t);

}  // namespace tovi::TOVI_KERNEL_SET
