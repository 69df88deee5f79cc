// Each measure as one lane vector's running state: start, one coordinate
// added (current item's value a in every lane, the other items' values b),
// and the entry made from the state. The arithmetic per lane is the scalar
// measure's (tests/reference/measures.cpp), in its order.
//
// m marks the lanes where the coordinate is missing in either item; there
// the state is kept as it was by a select, not by adding a zero, which would
// turn -0.0 into 0.0 and could not hold back an infinity or NaN.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/target.h"
#include "common/vector_ops.h"

namespace tovi::kernels {

inline float round_to_float(double r) {
    constexpr double overflow = 0x1.ffffffp+127;  // halfway past the largest float
    if (r >= overflow) return std::numeric_limits<float>::infinity();
    if (r <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(r);
}

// Square root and rounding to single precision, lane by lane. The vector
// instructions round as the scalar ones do (to nearest, and beyond the float
// range to infinity, as round_to_float spells out).
template <class V>
inline V square_root(V x) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8) return reinterpret_cast<V>(_mm512_sqrt_pd(reinterpret_cast<__m512d>(x)));
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4) return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
#endif
#if TOVI_SSE2
    if constexpr (lanes<V> == 2) return reinterpret_cast<V>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x)));
#endif
    V y;
    for (int l = 0; l < lanes<V>; ++l) y[l] = std::sqrt(x[l]);
    return y;
}

template <class V>
inline V through_float(V x) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8)
        return reinterpret_cast<V>(_mm512_cvtps_pd(_mm512_cvtpd_ps(reinterpret_cast<__m512d>(x))));
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4)
        return reinterpret_cast<V>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(x))));
#endif
#if TOVI_SSE2
    if constexpr (lanes<V> == 2) return reinterpret_cast<V>(_mm_cvtps_pd(_mm_cvtpd_ps(reinterpret_cast<__m128d>(x))));
#endif
    V y;
    for (int l = 0; l < lanes<V>; ++l) y[l] = static_cast<double>(round_to_float(x[l]));
    return y;
}

// a - b with the same bits, on the multiply pipes: -(b * 1) + a fused. The
// product by one is exact, so the one rounding is that of a - b, signed
// zeros, infinities and NaN included. A distance spends a subtraction and an
// addition per coordinate on the add pipes against one product on the
// multiply pipes, so where a processor has pipes of each kind (as AMD's do),
// taking every other entry's subtractions this way shares the work out
// evenly; elsewhere it costs nothing. TOVI_PLAIN_DIFFERENCES writes them as
// subtractions, for the check of the objects for any other fused form.
template <class V>
inline V difference_on_multipliers(V a, V b) {
#if !defined(TOVI_PLAIN_DIFFERENCES)
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8)
        return reinterpret_cast<V>(
            _mm512_fnmadd_pd(reinterpret_cast<__m512d>(b), _mm512_set1_pd(1.0), reinterpret_cast<__m512d>(a)));
#endif
#if TOVI_FMA
    if constexpr (lanes<V> == 4)
        return reinterpret_cast<V>(
            _mm256_fnmadd_pd(reinterpret_cast<__m256d>(b), _mm256_set1_pd(1.0), reinterpret_cast<__m256d>(a)));
#endif
#endif
    return a - b;
}

// The subtraction of a measure's step: on the multiply pipes where asked.
template <class V>
inline V difference(V a, V b, bool on_multipliers) {
    return on_multipliers ? difference_on_multipliers(a, b) : a - b;
}

// The number of coordinates used, from the count of those skipped.
template <class V>
inline V used_count(Mask<V> skipped, int dim) {
    return count_to_double<V>(splat_mask<V>(dim) - skipped);
}

template <class V>
struct SquaredDistance {
    static constexpr bool masked = false;
    static constexpr int group = 4;    // current items per tile
    static constexpr int vectors = 2;  // vectors of other items per tile
    struct State {
        V sum;
    };
    static State start() { return {V{}}; }  // +0.0, as each scalar entry starts
    static State add(State s, V a, V b, Mask<V>, bool on_multipliers) {
        const V d = difference(a, b, on_multipliers);
        s.sum = s.sum + d * d;
        return s;
    }
    static V finish(State s, int) { return s.sum; }
};

template <class V>
struct InnerProduct {
    static constexpr bool masked = false;
    static constexpr int group = 4;
    static constexpr int vectors = 2;
    struct State {
        V sum;
    };
    static State start() { return {V{}}; }
    static State add(State s, V a, V b, Mask<V>, bool) { return {s.sum - b * a}; }
    static V finish(State s, int) { return s.sum; }
};

// The used positions are counted as integers (a missing mark is -1): the
// scalar count, exactly, without a select.
template <class V>
struct PresentSquaredDistance {
    static constexpr bool masked = true;
    static constexpr int group = 2;
    static constexpr int vectors = 2;
    struct State {
        V sum;
        Mask<V> skipped;
    };
    static State start() { return {V{}, Mask<V>{}}; }
    static State add(State s, V a, V b, Mask<V> m, bool on_multipliers) {
        const V d = difference(a, b, on_multipliers);
        s.sum = select<V>(m, s.sum, s.sum + d * d);
        s.skipped = s.skipped - m;
        return s;
    }
    static V finish(State s, int dim) {
        const V used = used_count<V>(s.skipped, dim), n = splat<V>(static_cast<double>(dim));
        const V scaled = used < n ? s.sum / used * n : s.sum;
        return used == splat<V>(0.0) ? splat<V>(std::numeric_limits<double>::quiet_NaN()) : scaled;
    }
};

template <class V>
struct Correlation {
    static constexpr bool masked = true;
    static constexpr int group = 2;
    static constexpr int vectors = 1;
    struct State {
        Mask<V> skipped;
        V sa, sb, sab, saa, sbb;
    };
    static State start() { return {Mask<V>{}, V{}, V{}, V{}, V{}, V{}}; }
    static State add(State s, V a, V b, Mask<V> m, bool) {
        s.skipped = s.skipped - m;
        s.sa = select<V>(m, s.sa, s.sa + a);
        s.sb = select<V>(m, s.sb, s.sb + b);
        s.sab = select<V>(m, s.sab, s.sab + a * b);
        s.saa = select<V>(m, s.saa, s.saa + a * a);
        s.sbb = select<V>(m, s.sbb, s.sbb + b * b);
        return s;
    }
    static V finish(State s, int dim) {
        const V count = used_count<V>(s.skipped, dim);
        const V num = count * s.sab - s.sb * s.sa;
        const V vb = count * s.sbb - s.sb * s.sb;
        const V va = count * s.saa - s.sa * s.sa;
        return -through_float(num / square_root(vb * va));
    }
};

}  // namespace tovi::kernels
