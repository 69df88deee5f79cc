// The count of a row's entries below and equal to a few values, on a row
// kept in single precision (entry/block_selection.h), for a GCC vector V
// of doubles: the floats are compared as wide as V, twice as many per
// vector. The counts are of the floats; the caller settles the entries
// whose float equals a value's float on the doubles.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags.
#pragma once

#include <cstdint>
#include <cstring>

#include "ranking/window_scan.h"
#include "simd/target.h"
#include "simd/vector_ops.h"

namespace tovi::kernels {

// Entries counted at a time, and the stretches holding a value's float that
// are noted for it (count_floats).
inline constexpr int float_stretch = 2048;
inline constexpr int noted_stretches = 4;

// The entries of a row of doubles rounded to single precision, as wide as V.
// With stream set and out on a vector's width, past the caches: rows too
// long to stay there are then not read from memory before they are written.
template <class V>
void round_to_floats(int n, const double *row, float *out, bool stream) {
    // The floats of as many lanes as V has doubles.
    using H = typename FloatsOf<sizeof(V) / 2>::type;
    constexpr int L = lanes<V>;
    int i = 0;
    if (stream && reinterpret_cast<std::uintptr_t>(out) % sizeof(H) == 0) {
        for (; i + L <= n; i += L) {
            const H h = __builtin_convertvector(load<V>(row + i), H);
#if TOVI_AVX
            if constexpr (sizeof(H) == 32) {
                _mm256_stream_ps(out + i, reinterpret_cast<__m256>(h));
                continue;
            }
#endif
#if TOVI_SSE2
            if constexpr (sizeof(H) == 16) {
                _mm_stream_ps(out + i, reinterpret_cast<__m128>(h));
                continue;
            }
#endif
            std::memcpy(out + i, &h, sizeof h);
        }
    } else {
        for (; i + L <= n; i += L) {
            const H h = __builtin_convertvector(load<V>(row + i), H);
            std::memcpy(out + i, &h, sizeof h);
        }
    }
    for (; i < n; ++i) out[i] = static_cast<float>(row[i]);
}

// For each of the m values: below[k] = the entries of row[0 .. n) below
// values[k], equal[k] = those equal to it, and in noted[k * noted_stretches
// ...] the first stretches (entries s * float_stretch on) that hold an equal
// entry, stretches[k] of them in all (more than noted_stretches when more
// did, or when they are not noted), so that the equal entries can be found
// again without a pass over the row. The row is read a stretch at a time for
// all the values, so that the passes after the first read it from the
// first-level cache.
//
// Most values are asked whether their float is held once through one table
// (ValuePlan in ranking/window_scan.h): where the entries that find their
// float there are as many as the values tabled, each of these is held once
// (equal 1, its stretch not noted); otherwise they are counted again one by
// one (count_floats_one_by_one). The other values are compared one by one.
template <class V>
void count_floats_one_by_one(int n, const float *row, int m, const float *values, const int *which, int *below,
                             int *equal, int *noted, int *stretches) {
    using F = CountFloats<V>;
    using FMask = decltype(F{} < F{});
    constexpr int FL = static_cast<int>(sizeof(F) / sizeof(float));
    constexpr int stretch = float_stretch;
    static_assert(stretch % FL == 0);
    for (int j = 0; j < m; ++j) {
        const int k = which[j];
        below[k] = equal[k] = stretches[k] = 0;
    }
    for (int i0 = 0; i0 < n; i0 += stretch) {
        const int len = n - i0 < stretch ? n - i0 : stretch;
        const float *part = row + i0;
        const int vector_end = len / FL * FL;
        for (int j = 0; j < m; ++j) {
            const int k = which[j];
            const float value = values[k];
            float same[sizeof(F) / sizeof(float)];
            for (float &f : same) f = value;
            const F q = load<F>(same);
            FMask lt = {}, eq = {};
            for (int i = 0; i < vector_end; i += FL) {
                const F v = load<F>(part + i);
                lt -= (v < q);
                eq -= (v == q);
            }
            int b = 0, e = 0;
            for (int l = 0; l < FL; ++l) {
                b += lt[l];
                e += eq[l];
            }
            for (int i = vector_end; i < len; ++i) {
                b += part[i] < value;
                e += part[i] == value;
            }
            below[k] += b;
            equal[k] += e;
            if (e != 0) {
                if (stretches[k] < noted_stretches) noted[k * noted_stretches + stretches[k]] = i0 / stretch;
                ++stretches[k];
            }
        }
    }
}

template <class V>
void count_floats(int n, const float *row, int m, const float *values, int *below, int *equal, int *noted,
                  int *stretches) {
    constexpr int stretch = float_stretch;
    constexpr int most = ValuePlan<V>::most;
    ValuePlan<V> plan;
    for (int k0 = 0; k0 < m; k0 += most) {
        const int mk = m - k0 < most ? m - k0 : most;
        plan.make(mk, values + k0, k0);
        int lt[ValuePlan<V>::room_n] = {}, eq[ValuePlan<V>::room_n] = {}, seen[ValuePlan<V>::room_n] = {};
        int matched = 0;
        for (int at = 0; at < plan.end; ++at)
            if (plan.listed(at)) stretches[plan.order[at]] = 0;
        for (int i0 = 0; i0 < n; i0 += stretch) {
            const int len = n - i0 < stretch ? n - i0 : stretch;
            count_stretch<V>(plan, row + i0, len, lt, eq, matched);
            for (int at = plan.own_from; at < plan.end; ++at) {
                if (eq[at] == seen[at]) continue;
                seen[at] = eq[at];
                const int k = plan.order[at];
                if (stretches[k] < noted_stretches) noted[k * noted_stretches + stretches[k]] = i0 / stretch;
                ++stretches[k];
            }
        }
        for (int at = 0; at < plan.end; ++at) {
            if (!plan.listed(at)) continue;
            const int k = plan.order[at];
            below[k] = lt[at];
            if (at >= plan.tabled) equal[k] = eq[at];
        }
        if (matched == plan.tabled) {
            for (int at = 0; at < plan.tabled; ++at) {
                equal[plan.order[at]] = 1;
                stretches[plan.order[at]] = noted_stretches + 1;
            }
        } else {
            count_floats_one_by_one<V>(n, row, plan.tabled, values, plan.order, below, equal, noted, stretches);
        }
    }
}

}  // namespace tovi::kernels
