// The few vector operations the kernels use, for a GCC vector V of doubles
// and Mask<V>, the vector of 64-bit integers of the same width. Each one is
// exact: nothing here rounds, so the kernels' arithmetic stays their own.
//
// The instruction-set forms are chosen by the flags of the including unit;
// the lane-by-lane forms serve every other target.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/target.h"

namespace tovi::kernels {

// Two doubles per vector: SSE2 on every x86-64, plain code elsewhere. The
// wider vectors are named only in the units compiled for them.
typedef double v2d __attribute__((vector_size(16)));

template <class V>
inline constexpr int lanes = sizeof(V) / sizeof(double);

// What a comparison of two V gives: 64-bit integers, all ones or zero.
template <class V>
using Mask = decltype(V{} < V{});

// Lanes from memory: doubles, or the ints of the score's sums.
template <class V, class T>
inline V load(const T *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Missing marks (-1 or 0, a byte each) widened to all ones or zero per lane.
template <class V>
inline Mask<V> load_mask(const std::int8_t *p) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8)
        return reinterpret_cast<Mask<V>>(_mm512_cvtepi8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
#endif
#if TOVI_AVX2
    if constexpr (lanes<V> == 4) {
        std::int32_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        return reinterpret_cast<Mask<V>>(_mm256_cvtepi8_epi64(_mm_cvtsi32_si128(bytes)));
    }
#endif
    Mask<V> m;
    for (int l = 0; l < lanes<V>; ++l) m[l] = p[l];
    return m;
}

template <class V>
inline void store(double *p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// *p in every lane. A broadcast copies the bits, -0.0 included (an addition
// to a zero vector would turn -0.0 into 0.0).
template <class V>
inline V broadcast(const double *p) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8) return reinterpret_cast<V>(_mm512_set1_pd(*p));
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4) return reinterpret_cast<V>(_mm256_broadcast_sd(p));
#endif
#if TOVI_SSE2
    if constexpr (lanes<V> == 2) return reinterpret_cast<V>(_mm_load1_pd(p));
#endif
    V v;
    for (int l = 0; l < lanes<V>; ++l) v[l] = *p;
    return v;
}

// The mark *p in every lane: -1 in every byte is -1 in every lane.
template <class V>
inline Mask<V> splat_mark(const std::int8_t *p) {
#if TOVI_AVX512BW
    if constexpr (lanes<V> == 8) return reinterpret_cast<Mask<V>>(_mm512_set1_epi8(*p));
#endif
#if TOVI_AVX2
    if constexpr (lanes<V> == 4) return reinterpret_cast<Mask<V>>(_mm256_set1_epi8(*p));
#endif
    Mask<V> m;
    for (int l = 0; l < lanes<V>; ++l) m[l] = *p;
    return m;
}

template <class V>
inline Mask<V> splat_mask(std::int64_t x) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8) return reinterpret_cast<Mask<V>>(_mm512_set1_epi64(x));
#endif
#if TOVI_AVX2
    if constexpr (lanes<V> == 4) return reinterpret_cast<Mask<V>>(_mm256_set1_epi64x(x));
#endif
    Mask<V> m;
    for (int l = 0; l < lanes<V>; ++l) m[l] = x;
    return m;
}

template <class V>
inline V splat(double x) {
    return broadcast<V>(&x);
}


// Per lane: where m is all ones, if_set; where it is zero, if_clear. The
// bits are copied either way.
template <class V>
inline V select(Mask<V> m, V if_set, V if_clear) {
#if TOVI_AVX512DQ
    if constexpr (lanes<V> == 8)
        return reinterpret_cast<V>(_mm512_mask_blend_pd(_mm512_movepi64_mask(reinterpret_cast<__m512i>(m)),
                                                        reinterpret_cast<__m512d>(if_clear),
                                                        reinterpret_cast<__m512d>(if_set)));
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4)
        return reinterpret_cast<V>(_mm256_blendv_pd(reinterpret_cast<__m256d>(if_clear), reinterpret_cast<__m256d>(if_set),
                                                    reinterpret_cast<__m256d>(m)));
#endif
#if TOVI_SSE4_1
    if constexpr (lanes<V> == 2)
        return reinterpret_cast<V>(_mm_blendv_pd(reinterpret_cast<__m128d>(if_clear), reinterpret_cast<__m128d>(if_set),
                                                 reinterpret_cast<__m128d>(m)));
#endif
    const Mask<V> set = reinterpret_cast<Mask<V>>(if_set), clear = reinterpret_cast<Mask<V>>(if_clear);
    return reinterpret_cast<V>((set & m) | (clear & ~m));
}

// Counts below 2^52 as doubles, exactly: with the exponent of 2^52 put
// above them, the bits read as 2^52 + k, and the subtraction of 2^52 is
// exact.
template <class V>
inline V count_to_double(Mask<V> k) {
    const V biased = reinterpret_cast<V>(k | splat_mask<V>(0x4330000000000000));
    return biased - splat<V>(0x1p52);
}

}  // namespace tovi::kernels
