// The classes of a row of at most very_few_values distinct values, by
// comparing each entry with every value: an entry's class is the number of
// values below it, so the values need no table and the entries no lookup.
// Ordered comparisons give -0.0 and 0.0 one class, and NaN none; the NaN
// lanes are marked apart. Every width gives the same classes.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "../kernels.h"
#include "vector_ops.h"

namespace tovi::kernels {

template <class V>
inline bool all_set(Mask<V> m) {
#if defined(__AVX__)
    if constexpr (lanes<V> == 4) return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) == 0xf;
#endif
#if defined(__SSE2__)
    if constexpr (lanes<V> == 2) return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 0x3;
#endif
    bool all = true;
    for (int l = 0; l < lanes<V>; ++l) all = all && m[l] != 0;
    return all;
}

// The entries q .. q + lanes - 1: the classes as floats (NaN kept), each
// beside its item.
template <class V>
inline void store_entries(ClassEntry *e, int q, V cls) {
#if defined(__AVX__)
    if constexpr (lanes<V> == 4) {
        const __m128 c = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(cls));
        const __m128 items = _mm_castsi128_ps(_mm_add_epi32(_mm_set1_epi32(q), _mm_setr_epi32(0, 1, 2, 3)));
        _mm_storeu_ps(reinterpret_cast<float *>(e + q), _mm_unpacklo_ps(c, items));
        _mm_storeu_ps(reinterpret_cast<float *>(e + q + 2), _mm_unpackhi_ps(c, items));
        return;
    }
#endif
#if defined(__SSE2__)
    if constexpr (lanes<V> == 2) {
        const __m128 c = _mm_cvtpd_ps(reinterpret_cast<__m128d>(cls));
        const __m128 items = _mm_castsi128_ps(_mm_add_epi32(_mm_set1_epi32(q), _mm_setr_epi32(0, 1, 0, 0)));
        _mm_storeu_ps(reinterpret_cast<float *>(e + q), _mm_unpacklo_ps(c, items));
        return;
    }
#endif
    for (int l = 0; l < lanes<V>; ++l) e[q + l] = ClassEntry{static_cast<float>(cls[l]), q + l};
}

template <class V>
bool classes_of_very_few_values(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    constexpr int L = lanes<V>;
    constexpr int K = very_few_values;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The values found so far; the lanes of the slots not yet taken are NaN,
    // which nothing equals and nothing is above.
    double value[K];
    V known[K];
    for (V &v : known) v = splat<V>(nan);
    int nvalues = 0;
    auto add = [&](double x) {
        for (int k = 0; k < nvalues; ++k)
            if (x == value[k]) return true;
        if (nvalues == K) return false;
        value[nvalues] = x + 0.0;  // -0.0 kept as 0.0
        known[nvalues] = splat<V>(value[nvalues]);
        ++nvalues;
        return true;
    };

    // The values: most steps meet only values seen before, and rows of many
    // values stop after a few steps.
    int q = 0;
    for (; q + L <= count; q += L) {
        const V x = load<V>(row + q);
        Mask<V> seen = x != x;
        for (int k = 0; k < K; ++k) seen |= x == known[k];
        if (!all_set<V>(seen))
            for (int l = 0; l < L; ++l)
                if (!seen[l] && !add(x[l])) return false;
    }
    for (; q < count; ++q)
        if (row[q] == row[q] && !add(row[q])) return false;

    for (int k = 1; k < nvalues; ++k)
        for (int j = k; j > 0 && value[j] < value[j - 1]; --j) std::swap(value[j], value[j - 1]);
    for (int k = 0; k < nvalues; ++k) known[k] = splat<V>(value[k]);

    // The classes, and for each value the number of entries above it.
    const Mask<V> nan_bits = reinterpret_cast<Mask<V>>(splat<V>(nan));
    Mask<V> above[K] = {};
    Mask<V> nans = {};
    for (q = 0; q + L <= count; q += L) {
        const V x = load<V>(row + q);
        Mask<V> cls = {};
        for (int k = 0; k < K; ++k) {
            const Mask<V> over = x > known[k];
            above[k] -= over;
            cls -= over;
        }
        const Mask<V> nan_lanes = x != x;
        nans -= nan_lanes;
        // The class is 0.0 in the NaN lanes.
        const V classes_or_nan = reinterpret_cast<V>(reinterpret_cast<Mask<V>>(count_to_double<V>(cls)) | (nan_lanes & nan_bits));
        store_entries<V>(e, q, classes_or_nan);
    }
    std::int64_t above_count[K] = {}, nan_count = 0;
    for (int l = 0; l < L; ++l) {
        for (int k = 0; k < K; ++k) above_count[k] += above[k][l];
        nan_count += nans[l];
    }
    for (; q < count; ++q) {
        const double x = row[q];
        if (x != x) {
            ++nan_count;
            e[q] = ClassEntry{std::numeric_limits<float>::quiet_NaN(), q};
            continue;
        }
        int cls = 0;
        for (int k = 0; k < nvalues; ++k) {
            above_count[k] += x > value[k];
            cls += x > value[k];
        }
        e[q] = ClassEntry{static_cast<float>(cls), q};
    }

    const int numbers = count - static_cast<int>(nan_count);
    // Without NaN the class-c entries hold the next size sorted places: as
    // many as are above the value before, but not above value c.
    if (nan_count == 0)
        for (int c = 0, p = 0; c < nvalues; ++c)
            for (const int end = count - static_cast<int>(above_count[c]); p < end; ++p) ties_before[p] = p - c;
    classes = RowClasses{nan_count > 0, numbers > nvalues};
    return true;
}

}  // namespace tovi::kernels
