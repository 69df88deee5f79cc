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

#include "common/vector_ops.h"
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

// The keep-th smallest of the groups' minima, or +inf where fewer than keep
// groups hold a finite minimum; the heap's bound stays in force then. Found
// without branches: the least of those with at least keep minima at or
// below them (themselves included). The largest are the smallest of the
// negated maxima, negated back (negation is exact).
template <class V>
double group_bound(const V *minima, int keep) {
    constexpr int L = lanes<V>, A = bound_groups / L;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double g[bound_groups];
    std::memcpy(g, minima, sizeof g);
    double best = inf;
    for (int a = 0; a < A; ++a) {
        Mask<V> before = {};
        for (int j = 0; j < bound_groups; ++j) before -= splat<V>(g[j]) <= minima[a];
        const V candidate = select<V>(before >= splat_mask<V>(keep), minima[a], splat<V>(inf));
        for (int l = 0; l < L; ++l) best = std::min(best, candidate[l]);
    }
    return best;
}

// One bit per lane of a: set where a < lo, a > hi or a is NaN (the
// comparisons that are false with NaN, negated). On AVX-512 and AVX2 the
// comparison gives the bits itself; elsewhere through lane_bits.
template <class V>
inline unsigned outside_bits(V a, V lo, V hi) {
#if TOVI_AVX512F
    if constexpr (lanes<V> == 8)
        return static_cast<unsigned>(_mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(lo), _CMP_NGE_UQ) |
                                     _mm512_cmp_pd_mask(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(hi), _CMP_NLE_UQ));
#endif
#if TOVI_AVX
    if constexpr (lanes<V> == 4)
        return static_cast<unsigned>(_mm256_movemask_pd(
            _mm256_or_pd(_mm256_cmp_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(lo), _CMP_NGE_UQ),
                         _mm256_cmp_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(hi), _CMP_NLE_UQ))));
#endif
    return lane_bits<V>(~((a >= lo) & (a <= hi)));
}

// The entries that lie beyond lo or hi, NaN included, each through
// take_extreme; lo and hi follow the candidates' bounds as they narrow, but
// never pass the first bounds low_first and high_first (entries at or
// beyond them are always taken). A side that keeps nothing has an infinite
// bound, which only a NaN passes. Four vectors at a time, so that one test
// serves 32 entries (AVX-512) on the path that takes none.
template <class V>
bool take_beyond(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high,
                 double low_first, double high_first) {
    constexpr int L = lanes<V>, step = 4 * L;
    static_assert(step <= 32);
    auto low_limit = [&] { return low.bound < low_first ? low.bound : low_first; };
    auto high_limit = [&] { return high.bound > high_first ? high.bound : high_first; };
    int i = 0;
    V lo = splat<V>(low_limit()), hi = splat<V>(high_limit());
    for (; i + step <= n; i += step) {
        std::uint32_t bits = 0;
        for (int v = 0; v < 4; ++v)
            bits |= static_cast<std::uint32_t>(outside_bits<V>(load<V>(row + i + v * L), lo, hi)) << (v * L);
        if (bits == 0) continue;
        for (std::uint32_t rest = bits; rest != 0; rest &= rest - 1) {
            const int l = i + __builtin_ctz(rest);
            if (!take_extreme(row[l], first + l, low, high)) return false;
        }
        lo = splat<V>(low_limit());
        hi = splat<V>(high_limit());
    }
    for (; i < n; ++i)
        if (!take_extreme(row[i], first + i, low, high)) return false;
    return true;
}

// One row, or a block of one, through the candidates' bounds (window_ranks.h
// holds the rest): row[i] is the entry of item first + i.
// An entry with low.bound <= v <= high.bound cannot be among the extremes
// kept, and such entries are passed over a vector at a time; every other
// entry, NaN included, is taken alone (against the bounds as they are then,
// which only narrow), and a NaN ends the scan with false. The bounds start
// from the groups' extremes (above) where the row is long enough, so that
// few entries are taken; the candidate lists then see every entry that can
// be kept, and the entries beyond the first bounds that they see besides
// are only more candidates, which the lists sort out as before. A block's
// groups give first bounds of their own: its entries are the row's, so as
// many entries of the row lie at or below the bound.
template <class V>
bool scan_extremes(int n, const double *row, int first, ExtremeCandidates &low, ExtremeCandidates &high) {
    constexpr int L = lanes<V>;
    static_assert(bound_groups % L == 0);
    constexpr int A = bound_groups / L;
    constexpr std::size_t na = A;  // array bounds
    constexpr double inf = std::numeric_limits<double>::infinity();
    double low_first = inf, high_first = -inf;
    const bool use_low = low.keep > 0, use_high = high.keep > 0;
    // Where both lists are full already (a block after the first), their
    // bounds are as narrow as the groups' would be, and the groups' pass is
    // left out.
    const bool filling = (use_low && low.count < low.keep) || (use_high && high.count < high.keep);
    if (filling && n >= 4 * bound_groups && 2 * low.keep <= bound_groups && 2 * high.keep <= bound_groups) {
        V mn[na], mx[na];
        for (int a = 0; a < A; ++a) {
            mn[a] = splat<V>(inf);
            mx[a] = splat<V>(-inf);
        }
        // A NaN compares false and leaves a group's extreme as it was; the
        // scan below stops at it. Both extremes, whichever are used: the
        // pass waits on the row's reads, not on its comparisons.
        for (int i = 0; i + bound_groups <= n; i += bound_groups)
            for (int a = 0; a < A; ++a) {
                const V v = load<V>(row + i + a * L);
                mn[a] = v < mn[a] ? v : mn[a];
                mx[a] = v > mx[a] ? v : mx[a];
            }
        // Entries at the bound itself must pass: the first limits lie one
        // unit in the last place beyond it.
        if (use_low) {
            const double b = group_bound<V>(mn, low.keep);
            if (b < inf) low_first = std::nextafter(b, inf);
        }
        if (use_high) {
            for (V &m : mx) m = -m;
            const double b = -group_bound<V>(mx, high.keep);
            if (b > -inf) high_first = std::nextafter(b, -inf);
        }
    }
    return take_beyond<V>(n, row, first, low, high, low_first, high_first);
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
struct FloatsOf<8> {
    typedef float type __attribute__((vector_size(8)));
};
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

// The floats compared at once: as wide as V, but no wider than 32 bytes. A
// wider comparison gives a mask register that must be turned back into a
// vector to be counted, and a processor that runs 64-byte vectors as two
// halves gains nothing from the width.
template <class V>
using CountFloats = typename FloatsOf<(sizeof(V) < 32 ? sizeof(V) : 32)>::type;

// The table of a few values' floats (value_slots of them) that tells in one
// comparison per vector whether an entry's float equals one of them: each
// value sits in the slot given by bits shift .. shift+3 of its float's bits
// (a NaN fills the slots left empty), an entry is looked up in the slot its
// own bits give, and only an entry with a value's float finds that float
// there. -0.0 and 0.0 differ only in the sign bit, which the slots' bits
// never reach, so they meet in one slot. Only where the set has a vector
// permutation (AVX-512 picks from two registers of eight floats, AVX2 from
// one); elsewhere every value is compared on its own.
//
// Everything here is a template on V, the vector of doubles of the
// including unit, although the floats are as wide on AVX2 as on AVX-512:
// the units' versions differ, and a template on the floats alone would be
// one name for two definitions, of which the linker keeps either.
template <class V>
inline constexpr int value_slots = TOVI_AVX512VL && lanes<V> == 8 ? 16 : TOVI_AVX2 && lanes<V> == 4 ? 8 : 0;
template <class V>
inline constexpr int slot_shift_max = 31 - (value_slots<V> == 16 ? 4 : 3);

inline std::uint32_t float_bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

template <class V>
inline unsigned value_slot_of(std::uint32_t bits, int shift) {
    constexpr unsigned slot_mask = static_cast<unsigned>(value_slots<V> > 0 ? value_slots<V> - 1 : 0);
    return (bits >> shift) & slot_mask;
}

template <class V>
struct ValueTable {
    using F = CountFloats<V>;
    static constexpr std::size_t floats = 2 * sizeof(F) / sizeof(float);
    F slots[2];
    int shift = 0;

    F at(F v) const {
        using I = decltype(F{} < F{});
        [[maybe_unused]] const I key = reinterpret_cast<I>(v) >> shift;
#if TOVI_AVX512VL
        if constexpr (value_slots<V> == 16)
            return reinterpret_cast<F>(_mm256_permutex2var_ps(reinterpret_cast<__m256>(slots[0]),
                                                              reinterpret_cast<__m256i>(key),
                                                              reinterpret_cast<__m256>(slots[1])));
#endif
#if TOVI_AVX2
        if constexpr (value_slots<V> == 8)
            return reinterpret_cast<F>(_mm256_permutevar8x32_ps(reinterpret_cast<__m256>(slots[0]),
                                                                reinterpret_cast<__m256i>(key)));
#endif
        return v;  // never used: no table without a permutation
    }
};

// Q values against len rounded entries (a whole number of vectors), each
// vector loaded once for all of them: the counts of floats below each
// value's float into below, and with with_equal those equal to it into
// equal; with with_table the entries that find their float in table, into
// matched.
template <class V, int Q, bool with_equal, bool with_table>
void count_values(const float *rounded, int len, const float *value, const ValueTable<V> &table, int *below,
                  int *equal, int &matched) {
    using F = CountFloats<V>;
    using FMask = decltype(F{} < F{});
    constexpr int FL = static_cast<int>(sizeof(F) / sizeof(float));
    constexpr std::size_t nq = Q;  // array bounds
    F q[nq];
    FMask lt[nq], eq[nq], found = {};
    for (int k = 0; k < Q; ++k) {
        float same[sizeof(F) / sizeof(float)];
        for (float &f : same) f = value[k];
        q[k] = load<F>(same);
        lt[k] = FMask{};
        eq[k] = FMask{};
    }
    for (int i = 0; i < len; i += FL) {
        const F v = load<F>(rounded + i);
        for (int k = 0; k < Q; ++k) {
            lt[k] -= (v < q[k]);
            if constexpr (with_equal) eq[k] -= (v == q[k]);
        }
        if constexpr (with_table) found -= (v == table.at(v));
    }
    for (int k = 0; k < Q; ++k) {
        int b = 0, e = 0;
        for (int l = 0; l < FL; ++l) {
            b += lt[k][l];
            e += eq[k][l];
        }
        below[k] += b;
        if constexpr (with_equal) equal[k] += e;
    }
    if constexpr (with_table)
        for (int l = 0; l < FL; ++l) matched += found[l];
}

// Up to four values at a time through count_values, the table on the first
// call only.
template <class V, bool with_equal>
void count_values_of(const float *rounded, int len, int m, const float *value, const ValueTable<V> &table,
                     bool with_table, int *below, int *equal, int &matched) {
    for (int k = 0; k < m; k += 4) {
        const bool t = with_table && k == 0;
        // Three values are counted as four, the fourth a NaN.
        switch ((m - k == 1 ? 1 : m - k == 2 ? 2 : 4) + (t ? 4 : 0)) {
            case 1: count_values<V, 1, with_equal, false>(rounded, len, value + k, table, below + k, equal + k, matched); break;
            case 2: count_values<V, 2, with_equal, false>(rounded, len, value + k, table, below + k, equal + k, matched); break;
            case 4: count_values<V, 4, with_equal, false>(rounded, len, value + k, table, below + k, equal + k, matched); break;
            case 5:
                if constexpr (value_slots<V> > 0) count_values<V, 1, with_equal, true>(rounded, len, value + k, table, below + k, equal + k, matched);
                break;
            case 6:
                if constexpr (value_slots<V> > 0) count_values<V, 2, with_equal, true>(rounded, len, value + k, table, below + k, equal + k, matched);
                break;
            case 8:
                if constexpr (value_slots<V> > 0) count_values<V, 4, with_equal, true>(rounded, len, value + k, table, below + k, equal + k, matched);
                break;
            default: break;
        }
    }
}

// The values of one count in two lists: those alone in their slot of the
// table ("tabled") at [0, tabled), the others from own_from (the next
// multiple of 4) to end, NaN between and after, so that a list's last three
// values are counted as four, the fourth a NaN, which no float is below or
// equal to. order[] maps a place back to the value's index.
template <class V>
struct ValuePlan {
    static constexpr int most = 64;  // values at a time
    static constexpr int room = most + 8;
    static constexpr std::size_t most_n = most, room_n = room;  // array bounds
    ValueTable<V> table;
    float slot[ValueTable<V>::floats];
    int tabled = 0, own_from = 0, end = 0;
    float value[room];
    int order[room];

    bool listed(int at) const { return at < tabled || (at >= own_from && at < end); }

    // The m values (m <= most) given as floats, value k being first + k.
    void make(int m, const float *values, int first) {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        for (float &f : value) f = nan;
        for (float &f : slot) f = nan;
        std::uint32_t bits[most];
        for (int k = 0; k < m; ++k) bits[k] = float_bits(values[k]);
        // The slots held once, as a bit set, for a few shifts spread over
        // the bits; the first that leaves every value alone ends the search.
        auto alone_at = [&](int shift, std::uint32_t &once) {
            std::uint32_t seen = 0, again = 0;
            for (int k = 0; k < m; ++k) {
                const std::uint32_t b = 1u << value_slot_of<V>(bits[k], shift);
                again |= seen & b;
                seen |= b;
            }
            once = seen & ~again;
            return __builtin_popcount(once);
        };
        tabled = 0;
        table.shift = 0;
        std::uint32_t alone_slots = 0;
        if constexpr (value_slots<V> > 0) {
            if (m >= 2)
                for (int shift = 0; shift <= slot_shift_max<V> && tabled < m && tabled < value_slots<V>; shift += 3) {
                    std::uint32_t once;
                    const int alone = alone_at(shift, once);
                    if (alone > tabled) {
                        tabled = alone;
                        table.shift = shift;
                        alone_slots = once;
                    }
                }
        }
        own_from = (tabled + 3) / 4 * 4;
        int in_table = 0;
        end = own_from;
        for (int k = 0; k < m; ++k) {
            const unsigned c = value_slot_of<V>(bits[k], table.shift);
            const bool alone = (alone_slots >> c & 1u) != 0;
            const int at = alone ? in_table++ : end++;
            if (alone) slot[c] = values[k];
            value[at] = values[k];
            order[at] = first + k;
        }
        std::memcpy(table.slots, slot, sizeof table.slots);
    }
};

// One stretch of len floats through the plan: the floats below each value
// into lt, those equal to each value that is not tabled into eq (both by
// place in the plan's lists), and those that find their float in the table
// into matched. Whole vectors first, the rest one by one.
template <class V>
void count_stretch(const ValuePlan<V> &plan, const float *part, int len, int *lt, int *eq, int &matched) {
    constexpr int FL = static_cast<int>(sizeof(CountFloats<V>) / sizeof(float));
    const int whole = len / FL * FL;
    if constexpr (value_slots<V> > 0)
        count_values_of<V, false>(part, whole, plan.tabled, plan.value, plan.table, true, lt, eq, matched);
    const int own = plan.end - plan.own_from;
    count_values_of<V, true>(part, whole, own, plan.value + plan.own_from, plan.table, false, lt + plan.own_from,
                             eq + plan.own_from, matched);
    for (int i = whole; i < len; ++i) {
        const float f = part[i];
        for (int at = 0; at < plan.tabled; ++at) lt[at] += f < plan.value[at];
        for (int at = plan.own_from; at < plan.end; ++at) {
            lt[at] += f < plan.value[at];
            eq[at] += f == plan.value[at];
        }
        if (plan.tabled > 0) matched += f == plan.slot[value_slot_of<V>(float_bits(f), plan.table.shift)];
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
//
// Whether a value's float is held once is asked of most values at once,
// through a ValueTable: the values alone in their slots (the shift is
// chosen to leave the most alone) are "tabled". An entry finds its float in
// the table exactly when its float equals a tabled value's, so the entries
// found number the sum of the tabled values' equal counts. Each of these is
// at least 1 (the value's own entry), so a sum equal to the number of
// tabled values means that each is 1. Otherwise every tabled value is
// counted again on the doubles. The other values are compared for equality
// one by one.
template <class V>
void count_below(int n, const double *row, int m, const double *values, int *below, int *equal) {
    using F = CountFloats<V>;
    constexpr int FL = static_cast<int>(sizeof(F) / sizeof(float));
    constexpr int stretch = 2048;
    static_assert(stretch % FL == 0);
    constexpr int most = ValuePlan<V>::most;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    alignas(64) float rounded[stretch];
    ValuePlan<V> plan;
    for (int k0 = 0; k0 < m; k0 += most) {
        const int mk = m - k0 < most ? m - k0 : most;
        float f[ValuePlan<V>::most_n];
        for (int k = 0; k < mk; ++k) f[k] = static_cast<float>(values[k0 + k]);
        plan.make(mk, f, k0);
        int lt[ValuePlan<V>::room_n] = {}, eq[ValuePlan<V>::room_n] = {};
        int matched = 0;
        for (int i0 = 0; i0 < n; i0 += stretch) {
            const int len = n - i0 < stretch ? n - i0 : stretch;
            for (int i = 0; i < len; ++i) rounded[i] = static_cast<float>(row[i0 + i]);
            const int padded = (len + FL - 1) / FL * FL;
            for (int i = len; i < padded; ++i) rounded[i] = nan;
            count_stretch<V>(plan, rounded, padded, lt, eq, matched);
        }
        for (int at = 0; at < plan.end; ++at) {
            if (!plan.listed(at)) continue;
            const int k = plan.order[at];
            below[k] = lt[at];
            equal[k] = at < plan.tabled ? (matched == plan.tabled ? 1 : 0) : eq[at];
            if (equal[k] != 1) count_exactly<V>(n, row, values[k], below[k], equal[k]);
        }
    }
}

}  // namespace tovi::kernels
