// The two streaming passes of the selection route, for a GCC vector V of
// doubles: the scan that keeps a row's candidates for its smallest and
// largest values, and the count of the entries below (and equal to) a few
// values. Comparisons only, so every width gives the same result.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The extremes of bound_groups strided groups of entries (entry i in group
// i % bound_groups) give the scan its first bounds: the keep-th smallest of
// the groups' minima is an entry's value with at least keep entries at or
// below it (the minima of keep groups), so no entry above it is among the
// keep smallest, and likewise for the largest. Strided groups keep this
// tight when the nearest items sit next to each other in the row.
inline constexpr int bound_groups = 32;

// The keep-th smallest (or largest) of the groups' extremes, or an infinity
// where fewer than keep groups hold a finite extreme; the heap's bound stays
// in force then.
template <class V>
double group_bound(const V *extremes, int keep, bool smallest) {
    double g[bound_groups];
    std::memcpy(g, extremes, sizeof g);
    if (smallest)
        std::nth_element(g, g + keep - 1, g + bound_groups);
    else
        std::nth_element(g, g + keep - 1, g + bound_groups, [](double a, double b) { return a > b; });
    return g[keep - 1];
}

// The entries that lie beyond lo or hi, NaN included, each through
// take_extreme; lo and hi follow the candidates' bounds as they narrow, but
// never pass the first bounds low_first and high_first (entries at or
// beyond them are always taken). With a side keeping nothing, its compare
// is left out: the other still catches every NaN.
template <class V, bool use_low, bool use_high>
bool take_beyond(int n, const double *row, ExtremeCandidates &low, ExtremeCandidates &high, double low_first,
                 double high_first) {
    constexpr int L = lanes<V>;
    auto low_limit = [&] { return low.bound < low_first ? low.bound : low_first; };
    auto high_limit = [&] { return high.bound > high_first ? high.bound : high_first; };
    int i = 0;
    V lo = splat<V>(low_limit()), hi = splat<V>(high_limit());
    auto outside = [&](V a) {
        if constexpr (use_low && use_high)
            return ~((a >= lo) & (a <= hi));
        else if constexpr (use_low)
            return ~(a >= lo);
        else
            return ~(a <= hi);
    };
    for (; i + 2 * L <= n; i += 2 * L) {
        const V a = load<V>(row + i), b = load<V>(row + i + L);
        const unsigned bits = lane_bits<V>(outside(a)) | lane_bits<V>(outside(b)) << L;
        if (bits == 0) continue;
        for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
            const int l = i + __builtin_ctz(rest);
            if (!take_extreme(row[l], l, low, high)) return false;
        }
        lo = splat<V>(low_limit());
        hi = splat<V>(high_limit());
    }
    for (; i < n; ++i)
        if (!take_extreme(row[i], i, low, high)) return false;
    return true;
}

// One row through the candidates' bounds (window_ranks.h holds the rest).
// An entry with low.bound <= v <= high.bound cannot be among the extremes
// kept, and such entries are passed over a vector at a time; every other
// entry, NaN included, is taken alone (against the bounds as they are then,
// which only narrow), and a NaN ends the scan with false. The bounds start
// from the groups' extremes (above) where the row is long enough, so that
// few entries are taken; the candidate lists then see every entry that can
// be kept, and the entries beyond the first bounds that they see besides
// are only more candidates, which the lists sort out as before.
template <class V>
bool scan_extremes(int n, const double *row, ExtremeCandidates &low, ExtremeCandidates &high) {
    constexpr int L = lanes<V>;
    static_assert(bound_groups % L == 0);
    constexpr int A = bound_groups / L;
    constexpr std::size_t na = A;  // array bounds
    constexpr double inf = std::numeric_limits<double>::infinity();
    double low_first = inf, high_first = -inf;
    const bool use_low = low.keep > 0, use_high = high.keep > 0;
    if (n >= 4 * bound_groups && 2 * low.keep <= bound_groups && 2 * high.keep <= bound_groups) {
        V mn[na], mx[na];
        for (int a = 0; a < A; ++a) {
            mn[a] = splat<V>(inf);
            mx[a] = splat<V>(-inf);
        }
        // A NaN compares false and leaves a group's extreme as it was; the
        // scan below stops at it.
        for (int i = 0; i + bound_groups <= n; i += bound_groups)
            for (int a = 0; a < A; ++a) {
                const V v = load<V>(row + i + a * L);
                if (use_low) mn[a] = v < mn[a] ? v : mn[a];
                if (use_high) mx[a] = v > mx[a] ? v : mx[a];
            }
        // Entries at the bound itself must pass: the first limits lie one
        // unit in the last place beyond it.
        if (use_low) {
            const double b = group_bound(mn, low.keep, true);
            if (b < inf) low_first = std::nextafter(b, inf);
        }
        if (use_high) {
            const double b = group_bound(mx, high.keep, false);
            if (b > -inf) high_first = std::nextafter(b, -inf);
        }
    }
    if (use_low && use_high) return take_beyond<V, true, true>(n, row, low, high, low_first, high_first);
    if (use_low) return take_beyond<V, true, false>(n, row, low, high, low_first, high_first);
    if (use_high) return take_beyond<V, false, true>(n, row, low, high, low_first, high_first);
    return take_beyond<V, true, true>(n, row, low, high, low_first, high_first);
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

// The vector of floats of a given width.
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

// The floats compared at once: as wide as V, but no wider than 32 bytes. A
// wider comparison gives a mask register that must be turned back into a
// vector to be counted, and a processor that runs 64-byte vectors as two
// halves gains nothing from the width.
template <class V>
using CountFloats = typename FloatsOf<(sizeof(V) < 32 ? sizeof(V) : 32)>::type;

// Q values against len rounded entries (a whole number of vectors), each
// vector loaded once for all of them: the counts of floats below and equal
// to each value's float, added to below and equal.
template <class F, int Q>
void count_floats(const float *rounded, int len, const float *value, int *below, int *equal) {
    using FMask = decltype(F{} < F{});
    constexpr int FL = static_cast<int>(sizeof(F) / sizeof(float));
    constexpr std::size_t nq = Q;  // array bounds
    F q[nq];
    FMask lt[nq], eq[nq];
    for (int k = 0; k < Q; ++k) {
        for (int l = 0; l < FL; ++l) q[k][l] = value[k];
        lt[k] = FMask{};
        eq[k] = FMask{};
    }
    for (int i = 0; i < len; i += FL) {
        const F v = load<F>(rounded + i);
        for (int k = 0; k < Q; ++k) {
            lt[k] -= (v < q[k]);
            eq[k] -= (v == q[k]);
        }
    }
    for (int k = 0; k < Q; ++k) {
        int b = 0, e = 0;
        for (int l = 0; l < FL; ++l) {
            b += lt[k][l];
            e += eq[k][l];
        }
        below[k] += b;
        equal[k] += e;
    }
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
// on the doubles. The last stretch is filled up to a whole vector with NaN,
// which is neither below nor equal to any value (the row holds none).
template <class V>
void count_below(int n, const double *row, int m, const double *values, int *below, int *equal) {
    using F = CountFloats<V>;
    constexpr int FL = static_cast<int>(sizeof(F) / sizeof(float));
    constexpr int stretch = 2048;
    static_assert(stretch % FL == 0);
    constexpr int Q = 4;  // values per loaded vector
    alignas(64) float rounded[stretch];
    float value[Q];
    for (int k = 0; k < m; ++k) below[k] = equal[k] = 0;
    for (int i0 = 0; i0 < n; i0 += stretch) {
        const int len = n - i0 < stretch ? n - i0 : stretch;
        for (int i = 0; i < len; ++i) rounded[i] = static_cast<float>(row[i0 + i]);
        const int padded = (len + FL - 1) / FL * FL;
        for (int i = len; i < padded; ++i) rounded[i] = std::numeric_limits<float>::quiet_NaN();
        int k = 0;
        for (; k + Q <= m; k += Q) {
            for (int j = 0; j < Q; ++j) value[j] = static_cast<float>(values[k + j]);
            count_floats<F, Q>(rounded, padded, value, below + k, equal + k);
        }
        for (int j = 0; j < m - k; ++j) value[j] = static_cast<float>(values[k + j]);
        switch (m - k) {
            case 3: count_floats<F, 3>(rounded, padded, value, below + k, equal + k); break;
            case 2: count_floats<F, 2>(rounded, padded, value, below + k, equal + k); break;
            case 1: count_floats<F, 1>(rounded, padded, value, below + k, equal + k); break;
            default: break;
        }
    }
    for (int k = 0; k < m; ++k)
        if (equal[k] != 1) count_exactly<V>(n, row, values[k], below[k], equal[k]);
}

}  // namespace tovi::kernels
