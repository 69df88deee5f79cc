// Dissimilarity rows of a few current items at once, with the other items in
// SIMD lanes. Lane l of a vector holds entry i+l, and each lane accumulates
// its own entry over the coordinates in ascending order, term by term, with
// every sum, difference and product rounded on its own: per entry this is
// the scalar measure's arithmetic exactly, whatever the vector width.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags; V is a GCC vector of doubles whose width that unit chooses.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "../columns.h"
#include "../dissimilarity.h"
#include "../missing_measures.h"

namespace tovi::kernels {

template <class V>
inline constexpr int lanes = sizeof(V) / sizeof(double);

template <class V>
inline V load(const double *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void store(double *p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// Set lane by lane: an addition to a zero vector would turn -0.0 into 0.0.
template <class V>
inline V splat(double x) {
    V v;
    for (int l = 0; l < lanes<V>; ++l) v[l] = x;
    return v;
}

// The scalar is_missing, lane by lane: NaN compares false and stays present.
template <class V>
inline auto missing(V v) {
    const V d = v - splat<V>(missing_code);
    const V magnitude = d < splat<V>(0.0) ? -d : d;
    return magnitude < splat<V>(missing_tol);
}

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
#if defined(__AVX__)
    if constexpr (lanes<V> == 4) return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
#endif
#if defined(__SSE2__)
    if constexpr (lanes<V> == 2) return reinterpret_cast<V>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x)));
#endif
    V y;
    for (int l = 0; l < lanes<V>; ++l) y[l] = std::sqrt(x[l]);
    return y;
}

template <class V>
inline V through_float(V x) {
#if defined(__AVX__)
    if constexpr (lanes<V> == 4)
        return reinterpret_cast<V>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(x))));
#endif
#if defined(__SSE2__)
    if constexpr (lanes<V> == 2) return reinterpret_cast<V>(_mm_cvtps_pd(_mm_cvtpd_ps(reinterpret_cast<__m128d>(x))));
#endif
    V y;
    for (int l = 0; l < lanes<V>; ++l) y[l] = static_cast<double>(round_to_float(x[l]));
    return y;
}

// Two vectors of items per step, so that enough independent sums are in
// flight to hide the latency of the additions.
template <class V>
inline constexpr int step = 2 * lanes<V>;

template <class V, int J>
void squared_distance_tile(const Columns &cols, int j0, double *out, std::size_t out_stride, std::size_t i) {
    V acc[J][2] = {};
    const double *other = cols.at(i);
    const double *current[J];
    for (int jj = 0; jj < J; ++jj) current[jj] = cols.at(j0 + jj);
    for (int c = 0; c < cols.dim; ++c) {
        const double *col = other + c * lane_block;
        const V o0 = load<V>(col), o1 = load<V>(col + lanes<V>);
        for (int jj = 0; jj < J; ++jj) {
            const V cur = splat<V>(current[jj][c * lane_block]);
            const V d0 = cur - o0, d1 = cur - o1;
            acc[jj][0] = acc[jj][0] + d0 * d0;
            acc[jj][1] = acc[jj][1] + d1 * d1;
        }
    }
    for (int jj = 0; jj < J; ++jj) {
        store(out + jj * out_stride + i, acc[jj][0]);
        store(out + jj * out_stride + i + lanes<V>, acc[jj][1]);
    }
}

template <class V, int J>
void inner_product_tile(const Columns &cols, int j0, double *out, std::size_t out_stride, std::size_t i) {
    V acc[J][2] = {};
    const double *other = cols.at(i);
    const double *current[J];
    for (int jj = 0; jj < J; ++jj) current[jj] = cols.at(j0 + jj);
    for (int c = 0; c < cols.dim; ++c) {
        const double *col = other + c * lane_block;
        const V o0 = load<V>(col), o1 = load<V>(col + lanes<V>);
        for (int jj = 0; jj < J; ++jj) {
            const V cur = splat<V>(current[jj][c * lane_block]);
            acc[jj][0] = acc[jj][0] - o0 * cur;
            acc[jj][1] = acc[jj][1] - o1 * cur;
        }
    }
    for (int jj = 0; jj < J; ++jj) {
        store(out + jj * out_stride + i, acc[jj][0]);
        store(out + jj * out_stride + i + lanes<V>, acc[jj][1]);
    }
}

// A position the current item lacks is skipped for every lane; one the other
// item lacks keeps that lane's sum and count as they were (a select, not an
// addition of zero, which would turn -0.0 into 0.0 and could not hold back
// an infinity or NaN).
template <class V, int J>
void present_squared_distance_tile(const Columns &cols, int j0, double *out, std::size_t out_stride,
                                   std::size_t i) {
    V acc[J][2] = {}, used[J][2] = {};
    const V one = splat<V>(1.0);
    const double *other = cols.at(i);
    const double *current[J];
    for (int jj = 0; jj < J; ++jj) current[jj] = cols.at(j0 + jj);
    for (int c = 0; c < cols.dim; ++c) {
        const double *col = other + c * lane_block;
        const V o0 = load<V>(col), o1 = load<V>(col + lanes<V>);
        const auto m0 = missing(o0), m1 = missing(o1);
        for (int jj = 0; jj < J; ++jj) {
            const double a = current[jj][c * lane_block];
            if (is_missing(a)) continue;
            const V cur = splat<V>(a);
            const V d0 = cur - o0, d1 = cur - o1;
            acc[jj][0] = m0 ? acc[jj][0] : acc[jj][0] + d0 * d0;
            acc[jj][1] = m1 ? acc[jj][1] : acc[jj][1] + d1 * d1;
            used[jj][0] = m0 ? used[jj][0] : used[jj][0] + one;
            used[jj][1] = m1 ? used[jj][1] : used[jj][1] + one;
        }
    }
    const V n = splat<V>(static_cast<double>(cols.dim));
    const V nan = splat<V>(std::numeric_limits<double>::quiet_NaN());
    for (int jj = 0; jj < J; ++jj)
        for (int h = 0; h < 2; ++h) {
            const V u = used[jj][h], s = acc[jj][h];
            const V scaled = u < n ? s / u * n : s;
            store(out + jj * out_stride + i + h * lanes<V>, u == splat<V>(0.0) ? nan : scaled);
        }
}

template <class V>
void correlation_tile(const Columns &cols, int j, double *out, std::size_t i) {
    V count[2] = {}, sa[2] = {}, sb[2] = {}, sab[2] = {}, saa[2] = {}, sbb[2] = {};
    const V one = splat<V>(1.0);
    const double *other = cols.at(i), *current = cols.at(j);
    for (int c = 0; c < cols.dim; ++c) {
        const double *col = other + c * lane_block;
        const double av = current[c * lane_block];
        if (is_missing(av)) continue;
        const V a = splat<V>(av);
        for (int h = 0; h < 2; ++h) {
            const V b = load<V>(col + h * lanes<V>);
            const auto m = missing(b);
            count[h] = m ? count[h] : count[h] + one;
            sa[h] = m ? sa[h] : sa[h] + a;
            sb[h] = m ? sb[h] : sb[h] + b;
            sab[h] = m ? sab[h] : sab[h] + a * b;
            saa[h] = m ? saa[h] : saa[h] + a * a;
            sbb[h] = m ? sbb[h] : sbb[h] + b * b;
        }
    }
    for (int h = 0; h < 2; ++h) {
        const V num = count[h] * sab[h] - sb[h] * sa[h];
        const V vb = count[h] * sbb[h] - sb[h] * sb[h];
        const V va = count[h] * saa[h] - sa[h] * sa[h];
        const V r = num / square_root(vb * va);
        store(out + i + h * lanes<V>, -through_float(r));
    }
}

// Rows j0 .. j0+jn-1, each cols.stride entries, into out + (j - j0) * out_stride.
// One panel of other items at a time serves every current item before the
// next is read, so that each panel comes from memory once per call of this
// function and from the first-level cache after that.
template <class V>
void fill_rows(Measure measure, const Columns &cols, int j0, int jn, double *out, std::size_t out_stride) {
    static_assert(lane_block % step<V> == 0);
    const std::size_t total = cols.stride;
#define TOVI_TILES(group, wide, single)                                                   \
    for (std::size_t i = 0; i < total; i += step<V>) {                                    \
        int done = 0;                                                                     \
        for (; done + (group) <= jn; done += (group))                                     \
            wide(cols, j0 + done, out + done * out_stride, out_stride, i);                \
        for (; done < jn; ++done) single(cols, j0 + done, out + done * out_stride, out_stride, i); \
    }
    switch (measure) {
        case Measure::squared_distance:
            TOVI_TILES(4, (squared_distance_tile<V, 4>), (squared_distance_tile<V, 1>))
            break;
        case Measure::negative_inner_product:
            TOVI_TILES(4, (inner_product_tile<V, 4>), (inner_product_tile<V, 1>))
            break;
        case Measure::present_squared_distance:
            TOVI_TILES(2, (present_squared_distance_tile<V, 2>), (present_squared_distance_tile<V, 1>))
            break;
        case Measure::negative_correlation:
            for (std::size_t i = 0; i < total; i += step<V>)
                for (int done = 0; done < jn; ++done) correlation_tile<V>(cols, j0 + done, out + done * out_stride, i);
            break;
    }
#undef TOVI_TILES
}

}  // namespace tovi::kernels
