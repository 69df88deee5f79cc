// The classes of a row of at most very_few_values distinct values, by
// comparing each entry with every value: an entry's class is the number of
// values below it, so the values need no table and the entries no lookup.
// Ordered comparisons give -0.0 and 0.0 one class, and NaN none; the NaN
// lanes are marked apart. Every width gives the same classes.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/vector_ops.h"
#include "ranking/few_values.h"

namespace tovi::kernels {

template <class V>
inline bool all_set(Mask<V> m) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8)
        return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m)) == 0xff;
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4) return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)) == 0xf;
#endif
#if TOVI_SSE2
    if constexpr (lanes<V> == 2) return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 0x3;
#endif
    bool all = true;
    for (int l = 0; l < lanes<V>; ++l) all = all && m[l] != 0;
    return all;
}

// The entries q .. q + lanes - 1 from their classes (0 .. very_few_values
// - 1, as 64-bit integers), with NaN in the NaN lanes, each beside its item.
template <class V>
inline void store_entries(ClassEntry *e, int q, Mask<V> cls, Mask<V> nan_lanes) {
#if TOVI_AVX2
    if constexpr (lanes<V> == 4) {
        // The float of each class from a table of eight; the item into the
        // high half of the lane.
        static_assert(very_few_values <= 8);
        const __m256i float_of = _mm256_setr_epi32(0, 0x3f800000, 0x40000000, 0x40400000, 0x40800000, 0x40a00000,
                                                   0x40c00000, 0x40e00000);
        const __m256i nan_float = _mm256_set1_epi64x(0x7fc00000);
        const __m256i c = _mm256_or_si256(_mm256_permutevar8x32_epi32(float_of, reinterpret_cast<__m256i>(cls)),
                                          _mm256_and_si256(reinterpret_cast<__m256i>(nan_lanes), nan_float));
        const __m256i items = _mm256_add_epi32(_mm256_set1_epi32(q), _mm256_setr_epi32(0, 0, 0, 1, 0, 2, 0, 3));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(e + q), _mm256_blend_epi32(c, items, 0xaa));
        return;
    }
#endif
    // Classes as doubles, 0.0 in the NaN lanes (NaN is above nothing) before
    // NaN is put in.
    const Mask<V> nan_bits = reinterpret_cast<Mask<V>>(splat<V>(std::numeric_limits<double>::quiet_NaN()));
    const V c = reinterpret_cast<V>(reinterpret_cast<Mask<V>>(count_to_double<V>(cls)) | (nan_lanes & nan_bits));
#if TOVI_SSE2
    if constexpr (lanes<V> == 2) {
        const __m128 f = _mm_cvtpd_ps(reinterpret_cast<__m128d>(c));
        const __m128 items = _mm_castsi128_ps(_mm_add_epi32(_mm_set1_epi32(q), _mm_setr_epi32(0, 1, 0, 0)));
        _mm_storeu_ps(reinterpret_cast<float *>(e + q), _mm_unpacklo_ps(f, items));
        return;
    }
#endif
    for (int l = 0; l < lanes<V>; ++l) e[q + l] = ClassEntry{static_cast<float>(c[l]), q + l};
}

template <class V>
inline std::int64_t lane_sum(Mask<V> m) {
    std::int64_t sum = 0;
    for (int l = 0; l < lanes<V>; ++l) sum += m[l];
    return sum;
}

// From step q on, the start of the first step of lanes entries that holds an
// entry other than NaN and the nvalues values in known; if none does, where
// the whole steps end. Two steps at a time, so that one test serves two.
template <class V, int nvalues>
int known_until(int count, const double *row, int q, const V *known, Mask<V> &nan_seen) {
    constexpr int L = lanes<V>;
    auto seen = [&](V x) {
        const Mask<V> nan_lanes = x != x;
        nan_seen |= nan_lanes;
        Mask<V> m = nan_lanes;
        for (int k = 0; k < nvalues; ++k) m |= x == known[k];
        return m;
    };
    for (; q + 2 * L <= count; q += 2 * L)
        if (!all_set<V>(seen(load<V>(row + q)) & seen(load<V>(row + q + L)))) break;
    for (; q + L <= count; q += L)
        if (!all_set<V>(seen(load<V>(row + q)))) return q;
    return q;
}

// The classes of the entries (NaN among them if nan) from the nvalues values
// in ascending order, and unless nan, how many entries are above each value;
// returns the number of NaN. An entry's class is the number of values below it; no entry is above the
// last value, so that one needs no comparison.
template <class V, int nvalues, bool nan>
std::int64_t classify(int count, const double *row, const V *known_values, ClassEntry *__restrict e,
                      std::int64_t *above_count) {
    constexpr int L = lanes<V>;
    constexpr int compared = nvalues > 1 ? nvalues - 1 : 0;
    // Held in registers: the stores of the entries could not reach a copy.
    constexpr std::size_t held = compared > 0 ? compared : 1;
    V known[held];
    for (int k = 0; k < compared; ++k) known[k] = known_values[k];
    // Named, not an array: an array would be stored on every step.
    Mask<V> above0 = {}, above1 = {}, above2 = {}, above3 = {}, above4 = {}, above5 = {}, above6 = {};
    static_assert(very_few_values <= 8);
    auto above = [&](int k) -> Mask<V> & {
        switch (k) {
            case 0: return above0;
            case 1: return above1;
            case 2: return above2;
            case 3: return above3;
            case 4: return above4;
            case 5: return above5;
            default: return above6;
        }
    };
    Mask<V> nans = {};
    int q = 0;
    for (; q + L <= count; q += L) {
        const V x = load<V>(row + q);
        Mask<V> cls = {};
        for (int k = 0; k < compared; ++k) {
            const Mask<V> over = x > known[k];
            cls -= over;
            if constexpr (!nan) above(k) -= over;
        }
        Mask<V> nan_lanes = {};
        if constexpr (nan) {
            nan_lanes = x != x;
            nans -= nan_lanes;
        }
        store_entries<V>(e, q, cls, nan_lanes);
    }
    for (int k = 0; k < nvalues; ++k) above_count[k] = 0;
    std::int64_t nan_count = lane_sum<V>(nans);
    if constexpr (!nan)
        for (int k = 0; k < compared; ++k) above_count[k] = lane_sum<V>(above(k));
    for (; q < count; ++q) {
        const double x = row[q];
        int cls = 0;
        for (int k = 0; k < compared; ++k) {
            cls += x > known[k][0];
            above_count[k] += x > known[k][0];
        }
        nan_count += x != x;
        e[q] = ClassEntry{x != x ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(cls), q};
    }
    return nan_count;
}

template <class V, std::size_t... n>
constexpr auto known_untils(std::index_sequence<n...>) {
    return std::array{&known_until<V, n>...};
}

template <class V, bool nan, std::size_t... n>
constexpr auto classifies(std::index_sequence<n...>) {
    return std::array{&classify<V, n, nan>...};
}

template <class V>
bool classes_of_very_few_values(int count, const double *row, ClassEntry *e, int *ties_before, RowClasses &classes) {
    constexpr int L = lanes<V>;
    constexpr int K = very_few_values;
    constexpr auto scan = known_untils<V>(std::make_index_sequence<K + 1>{});
    // The values found so far; each step is compared with as many as there are.
    double value[K];
    V known[K];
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
    Mask<V> nan_seen = {};
    int q = 0;
    for (;;) {
        q = scan[static_cast<std::size_t>(nvalues)](count, row, q, known, nan_seen);
        if (q + L > count) break;
        const V x = load<V>(row + q);
        for (int l = 0; l < L; ++l)
            if (x[l] == x[l] && !add(x[l])) return false;
        q += L;
    }
    bool nan = !all_set<V>(nan_seen == Mask<V>{});
    for (; q < count; ++q) {
        nan = nan || row[q] != row[q];
        if (row[q] == row[q] && !add(row[q])) return false;
    }

    for (int k = 1; k < nvalues; ++k)
        for (int j = k; j > 0 && value[j] < value[j - 1]; --j) std::swap(value[j], value[j - 1]);
    for (int k = 0; k < nvalues; ++k) known[k] = splat<V>(value[k]);

    std::int64_t above_count[K];
    std::int64_t nan_count = 0;
    if (nan) {
        constexpr auto with_nan = classifies<V, true>(std::make_index_sequence<K + 1>{});
        nan_count = with_nan[static_cast<std::size_t>(nvalues)](count, row, known, e, above_count);
    } else {
        constexpr auto without_nan = classifies<V, false>(std::make_index_sequence<K + 1>{});
        without_nan[static_cast<std::size_t>(nvalues)](count, row, known, e, above_count);
        // The class-c entries hold the next sorted places: as many as are
        // above the value before, but not above value c.
        for (int c = 0, p = 0; c < nvalues; ++c)
            for (const int end = count - static_cast<int>(above_count[c]); p < end; ++p) ties_before[p] = p - c;
    }
    // A class is shared when there are more numbers than values.
    classes = RowClasses{nan, count - nan_count > nvalues};
    return true;
}

}  // namespace tovi::kernels
