// The two streaming passes of the selection route, for a GCC vector V of
// doubles: the scan that keeps a row's candidates for its smallest and
// largest values, and the count of the entries below (and equal to) a few
// values. Comparisons only, so every width gives the same result.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "simd/vector_ops.h"
#include "ranking/window_ranks.h"

namespace tovi::kernels {

// One bit per lane, lane 0 lowest.
template <class V>
inline unsigned lane_bits(Mask<V> m) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8) return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m));
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4) return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m)));
#endif
#if TOVI_SSE2
    if constexpr (lanes<V> == 2) return static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(m)));
#endif
    unsigned bits = 0;
    for (int l = 0; l < lanes<V>; ++l) bits |= (m[l] != 0 ? 1u : 0u) << l;
    return bits;
}

// One row, or a block of one, through the candidates' bounds (window_ranks.h
// holds the rest): row[i] is the entry of item first + i.
// An entry with low.bound <= v <= high.bound cannot be among the extremes
// kept, and such entries are passed over a vector at a time; every other
// entry, NaN included, is taken alone (against the bounds as they are then,
// which only narrow), and a NaN ends the scan with false.
template <class V>
bool scan_extremes(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high) {
    constexpr int L = lanes<V>;
    int i = 0;
    V lo = splat<V>(low.bound), hi = splat<V>(high.bound);
    for (; i + 2 * L <= n; i += 2 * L) {
        const V a = load<V>(row + i), b = load<V>(row + i + L);
        const Mask<V> out_a = ~((a >= lo) & (a <= hi)), out_b = ~((b >= lo) & (b <= hi));
        const unsigned bits = lane_bits<V>(out_a) | lane_bits<V>(out_b) << L;
        if (bits == 0) continue;
        for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
            const int l = i + __builtin_ctz(rest);
            if (!take_extreme(row[l], first + l, low, high)) return false;
        }
        lo = splat<V>(low.bound);
        hi = splat<V>(high.bound);
    }
    for (; i < n; ++i)
        if (!take_extreme(row[i], first + i, low, high)) return false;
    return true;
}

// The exact counts of the entries below and equal to each value (IEEE
// order, -0.0 == 0.0), over the whole row.
template <class V>
void count_exactly(int n, const double *row, double value, int &below, int &equal) {
    constexpr int L = lanes<V>;
    const V q = splat<V>(value);
    Mask<V> lt = splat_mask<V>(0), eq = splat_mask<V>(0);
    int i = 0;
    for (; i + L <= n; i += L) {
        const V v = load<V>(row + i);
        lt -= (v < q);
        eq -= (v == q);
    }
    std::int64_t b = 0, e = 0;
    for (int l = 0; l < L; ++l) {
        b += lt[l];
        e += eq[l];
    }
    for (; i < n; ++i) {
        b += row[i] < value;
        e += row[i] == value;
    }
    below = static_cast<int>(b);
    equal = static_cast<int>(e);
}

// For each of the m values, all held by entries of the row: the number of
// entries below it, and the number equal to it where that is 1; any other
// count of equal entries (a value held twice) is at least 2.
//
// The comparisons are made on the entries rounded to single precision,
// twice as many per vector. Rounding is monotone, so an entry whose float is
// below the value's float is below the value, and one whose float is above
// is above; only entries with the value's float are undecided. When the
// value's own entry is the only one with its float, the float counts are
// the exact ones (below, and 1 equal). Otherwise the value is counted again
// on the doubles.
// The vector of floats as wide as V.
template <int bytes>
struct FloatsOf;
template <>
struct FloatsOf<16> {
    typedef float type __attribute__((vector_size(16)));
};
template <>
struct FloatsOf<32> {
    typedef float type __attribute__((vector_size(32)));
};
template <>
struct FloatsOf<64> {
    typedef float type __attribute__((vector_size(64)));
};

template <class V>
void count_below(int n, const double *row, int m, const double *values, int *below, int *equal) {
    using F = typename FloatsOf<sizeof(V)>::type;
    using FMask = decltype(F{} < F{});
    constexpr int FL = static_cast<int>(sizeof(V) / sizeof(float));
    constexpr int stretch = 2048;
    static_assert(stretch % FL == 0);
    alignas(64) float rounded[stretch];
    for (int k = 0; k < m; ++k) below[k] = equal[k] = 0;
    for (int i0 = 0; i0 < n; i0 += stretch) {
        const int len = n - i0 < stretch ? n - i0 : stretch;
        for (int i = 0; i < len; ++i) rounded[i] = static_cast<float>(row[i0 + i]);
        const int vector_end = len / FL * FL;
        for (int k = 0; k < m; ++k) {
            const float value = static_cast<float>(values[k]);
            F q;
            for (int l = 0; l < FL; ++l) q[l] = value;
            FMask lt = {}, eq = {};
            for (int i = 0; i < vector_end; i += FL) {
                const F v = load<F>(rounded + i);
                lt -= (v < q);
                eq -= (v == q);
            }
            int b = 0, e = 0;
            for (int l = 0; l < FL; ++l) {
                b += lt[l];
                e += eq[l];
            }
            for (int i = vector_end; i < len; ++i) {
                b += rounded[i] < value;
                e += rounded[i] == value;
            }
            below[k] += b;
            equal[k] += e;
        }
    }
    for (int k = 0; k < m; ++k)
        if (equal[k] != 1) count_exactly<V>(n, row, values[k], below[k], equal[k]);
}

}  // namespace tovi::kernels
