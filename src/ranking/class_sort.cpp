#include "ranking/class_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "common/target.h"
#include "ranking/quicksort.h"

namespace tovi {

namespace {

inline void exchange(ClassEntry *e, int p, int q) { std::swap(e[p], e[q]); }

// The partition's scans, a block at a time and without branches on the data.
// The upward scan stops at the k-th entry from the left that is not below the
// pivot, the downward one at the k-th from the right that is not above it,
// and the two are exchanged while the first lies left of the second. While
// the blocks being scanned stay apart, every such pair lies in the right
// order and every scanned entry is still as it was, so the pairs found here
// are exactly the exchanges of the entry-by-entry scans, in their order.
// Where the blocks would meet, the stops of the short stretch left are listed
// the same way, and the point where the scans cross follows from the lists.
// Long blocks mean fewer rounds of the loop below and more sub-ranges done as
// one stretch, which gains more than the entries scanned twice there cost: on
// rows of many ties 128 was quicker than 32 by a tenth or more (16 to 256
// tried).
constexpr int partition_block = 128;

#if TOVI_SSE2
// For a 4-bit mask: its set bits, lowest first, and how many there are.
struct ScanTable {
    alignas(16) std::int32_t bits[16][4];
    int count[16];
    int reversed[16];  // the mask with its four bits in the other order
};

constexpr ScanTable make_scan_table() {
    ScanTable t{};
    for (int m = 0; m < 16; ++m) {
        int n = 0;
        for (int k = 0; k < 4; ++k)
            if (m >> k & 1) t.bits[m][n++] = k;
        t.count[m] = n;
        t.reversed[m] = (m & 1) << 3 | (m & 2) << 1 | (m & 4) >> 1 | (m & 8) >> 3;
    }
    return t;
}

constexpr ScanTable scan_table = make_scan_table();

// The classes of four entries side by side: reads p[0] .. p[3].
static_assert(4 - 1 <= class_scan_overreach);
inline __m128 four_values(const ClassEntry *p) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float *>(p));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float *>(p + 2));
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
}
#endif

// Positions from first up, in order, whose entry is not below v (the upward
// scan's stops); NaN counts as not below, as the scan's comparison says.
inline int scan_left(const ClassEntry *e, float v, int first, int *out) {
    int n = 0;
#if TOVI_SSE2
    const __m128 pivot = _mm_set1_ps(v);
    for (int t = 0; t < partition_block; t += 4) {
        const int m = _mm_movemask_ps(_mm_cmpnlt_ps(four_values(e + first + t), pivot));
        const __m128i at = _mm_add_epi32(_mm_set1_epi32(first + t),
                                         _mm_load_si128(reinterpret_cast<const __m128i *>(scan_table.bits[m])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n), at);
        n += scan_table.count[m];
    }
#else
    for (int t = 0; t < partition_block; ++t) {
        out[n] = first + t;
        n += !(e[first + t].value < v);
    }
#endif
    return n;
}

// Positions from last down, in order, whose entry is not above v.
inline int scan_right(const ClassEntry *e, float v, int last, int *out) {
    int n = 0;
#if TOVI_SSE2
    const __m128 pivot = _mm_set1_ps(v);
    for (int t = 0; t < partition_block; t += 4) {
        const int top = last - t;
        const int m = scan_table.reversed[_mm_movemask_ps(_mm_cmpngt_ps(four_values(e + top - 3), pivot))];
        const __m128i at = _mm_sub_epi32(_mm_set1_epi32(top),
                                         _mm_load_si128(reinterpret_cast<const __m128i *>(scan_table.bits[m])));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n), at);
        n += scan_table.count[m];
    }
#else
    for (int t = 0; t < partition_block; ++t) {
        out[n] = last - t;
        n += !(e[last - t].value > v);
    }
#endif
    return n;
}

// The stops of both scans among e[a .. b], at most partition_tail entries,
// found in one pass and both listed ascending: the entries not below v (the
// upward scan's, in its order) and those not above it (the downward scan's,
// to be read from the end). Reads up to class_scan_overreach entries past b,
// which the entries' padding allows.
constexpr int partition_tail = 3 * partition_block;

inline void tail_stops(const ClassEntry *e, float v, int a, int b, int *up, int &nup, int *down, int &ndown) {
    int nu = 0, nd = 0;
#if TOVI_SSE2
    const __m128 pivot = _mm_set1_ps(v);
    for (int p = a; p <= b; p += 4) {
        const int inside = (1 << (b - p + 1 < 4 ? b - p + 1 : 4)) - 1;
        const __m128 four = four_values(e + p);
        const int mu = _mm_movemask_ps(_mm_cmpnlt_ps(four, pivot)) & inside;
        const int md = _mm_movemask_ps(_mm_cmpngt_ps(four, pivot)) & inside;
        const __m128i at = _mm_set1_epi32(p);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(up + nu),
                         _mm_add_epi32(at, _mm_load_si128(reinterpret_cast<const __m128i *>(scan_table.bits[mu]))));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(down + nd),
                         _mm_add_epi32(at, _mm_load_si128(reinterpret_cast<const __m128i *>(scan_table.bits[md]))));
        nu += scan_table.count[mu];
        nd += scan_table.count[md];
    }
#else
    for (int p = a; p <= b; ++p) {
        up[nu] = p;
        nu += !(e[p].value < v);
        down[nd] = p;
        nd += !(e[p].value > v);
    }
#endif
    nup = nu;
    ndown = nd;
}

// The partition's exchanges, from the pivot at u and the sentinel at w to
// where the scans cross, left in (u, w) as the entry-by-entry loop leaves
// them.
void block_partition(ClassEntry *e, float v, int &u, int &w) {
    // Room for a whole block and the four-wide stores past its last stop.
    int left[partition_block + 4], right[partition_block + 4];
    int nleft = 0, nright = 0, fleft = 0, fright = 0;
    int next_left = u + 1, next_right = w - 1;  // the next positions to scan
    for (;;) {
        if (nleft == 0) {
            if (next_left + partition_block - 1 > next_right) break;
            fleft = 0;
            nleft = scan_left(e, v, next_left, left);
            next_left += partition_block;
        }
        if (nright == 0) {
            if (next_right - partition_block + 1 < next_left) break;
            fright = 0;
            nright = scan_right(e, v, next_right, right);
            next_right -= partition_block;
        }
        const int pairs = nleft < nright ? nleft : nright;
        if (pairs == 0) continue;
        for (int k = 0; k < pairs; ++k) exchange(e, left[fleft + k], right[fright + k]);
        u = left[fleft + pairs - 1];
        w = right[fright + pairs - 1];
        fleft += pairs;
        fright += pairs;
        nleft -= pairs;
        nright -= pairs;
    }

    // What is left of the scans. Between the last pair exchanged (u, w) every
    // entry is as it was. a is the upward scan's first stop not yet taken (or
    // the first entry not yet looked at), so the entries between u and a are
    // below v; likewise those between b and w are above it. So the scans can
    // meet only in a .. b, fewer than partition_tail entries (what is left of
    // one block and less than a block beside it), and past it each stops at
    // once: the upward one at b + 1 (above v, or w itself), the downward one
    // at a - 1 (below v, or u itself).
    const int a = nleft > 0 ? left[fleft] : next_left;
    const int b = nright > 0 ? right[fright] : next_right;
    int up[partition_tail + 4], ascending_down[partition_tail + 4];
    int nup = 0, ndown = 0;
    tail_stops(e, v, a, b, up, nup, ascending_down, ndown);
    auto down = [&](int j) { return ascending_down[ndown - 1 - j]; };  // the downward scan's j-th stop
    int k = 0;
    for (; k < nup && k < ndown && up[k] < down(k); ++k) exchange(e, up[k], down(k));
    // The k-th stops, on entries as they were, unless a scan reaches the
    // entry it last put in place first.
    const int last_up = k > 0 ? up[k - 1] : u;
    const int last_down = k > 0 ? down(k - 1) : w;
    auto stop_up = [&](int j) { return std::min(j < nup ? up[j] : b + 1, last_down); };
    auto stop_down = [&](int j) { return std::max(j < ndown ? down(j) : a - 1, last_up); };
    u = stop_up(k);
    w = stop_down(k);
    // Met on an entry equal to v: it stays, and both scans go one stop on.
    if (u == w) {
        u = stop_up(k + 1);
        w = stop_down(k + 1);
    }
}

// The median of three's exchanges, chosen without branches: their outcomes
// follow the data and would be mispredicted half the time.
inline void order_pair(std::uint64_t &x, std::uint64_t &y) {
    const bool swap = std::bit_cast<ClassEntry>(x).value > std::bit_cast<ClassEntry>(y).value;
    // All ones to exchange, zero to keep (a selection the compiler keeps free of branches).
    const std::uint64_t differ = (x ^ y) & (std::uint64_t{0} - swap);
    x ^= differ;
    y ^= differ;
}

inline void median_of_three(ClassEntry &first, ClassEntry &second, ClassEntry &last) {
    std::uint64_t a = std::bit_cast<std::uint64_t>(first), b = std::bit_cast<std::uint64_t>(second),
                  c = std::bit_cast<std::uint64_t>(last);
    order_pair(a, c);
    order_pair(b, c);
    order_pair(a, b);
    first = std::bit_cast<ClassEntry>(a);
    second = std::bit_cast<ClassEntry>(b);
    last = std::bit_cast<ClassEntry>(c);
}

enum class Uniformity { mixed, equal, nan, one_class_and_nan };

// Whether the entries of e[lo .. hi] that are not NaN all hold one value, and
// whether there are NaN among them. Mixed ranges are told apart after a few
// entries.
inline Uniformity uniform_range(const ClassEntry *e, int lo, int hi) {
    int q = lo;
    while (q <= hi && e[q].value != e[q].value) ++q;
    if (q > hi) return Uniformity::nan;
    const bool nan_first = q > lo;
    const float first = e[q].value;
    while (q <= hi && e[q].value == first) ++q;
    if (q > hi) return nan_first ? Uniformity::one_class_and_nan : Uniformity::equal;
    // Ranges of one large class among NaN with a few others are looked
    // through far, at every level of the sort: four entries at a time.
#if TOVI_SSE2
    const __m128 one = _mm_set1_ps(first);
    for (; q + 3 <= hi; q += 4) {
        const __m128 four = four_values(e + q);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpneq_ps(four, one), _mm_cmpord_ps(four, four))) != 0)
            return Uniformity::mixed;
    }
#endif
    for (; q <= hi; ++q) {
        const float v = e[q].value;
        if (v != first && v == v) return Uniformity::mixed;
    }
    return Uniformity::one_class_and_nan;
}

// In a row without NaN the sort is a true sort, and a sub-range lo .. hi
// holds exactly the entries that end at lo .. hi, whose classes are known from
// ties_before. If no two of them are equal, any sort leaves them in class
// order, so each one's place follows from its class; if all are equal, the
// moves are those of a uniform run.
bool ranked_in_sorted_row(ClassEntry *e, int lo, int hi, const int *ties_before, EqualRuns &runs, int *rank) {
    const int ties = ties_before[hi] - ties_before[lo];
    if (ties == 0) {
        // The entry of class c ends at c + ties_before[lo], 0-based.
        const int offset = ties_before[lo] + 1;
        for (int q = lo; q <= hi; ++q) rank[e[q].item] = static_cast<int>(e[q].value) + offset;
        return true;
    }
    if (ties == hi - lo) {
        runs.rank_run(e, lo, hi, false, rank);
        return true;
    }
    return false;
}

// The straight insertion on a short sub-range without NaN moves an entry
// past greater ones only, so equal entries keep their order: each one ends
// after the smaller entries and the equal ones before it. Counted without
// branches, where the insertion's loops would be mispredicted.
inline void ranked_by_counting(const ClassEntry *e, int lo, int hi, int *rank) {
    for (int q = lo; q <= hi; ++q) {
        const float v = e[q].value;
        int before = 0;
        for (int p = lo; p <= hi; ++p) before += (e[p].value < v) | ((p < q) & (e[p].value == v));
        rank[e[q].item] = lo + before + 1;
    }
}

// The straight insertion itself, for leaves of rows with NaN.
inline void ranked_by_insertion(ClassEntry *e, int lo, int hi, int *rank) {
    insertion_sort(e, lo, hi);
    for (int q = lo; q <= hi; ++q) rank[e[q].item] = q + 1;
}

// In a row with NaN, partitions around a NaN pivot scramble the order, so
// sub-ranges are looked at: a uniform one, or one of a single class among NaN,
// is ranked by its known moves (equal_runs.h), and
// one without NaN is sorted truly, so if its classes are all different
// (distinct is known for the row) and fill a span as long as itself, each
// entry's place follows from its class.
bool ranked_in_row_with_nan(ClassEntry *e, int lo, int hi, bool distinct, EqualRuns &runs, int *rank) {
    switch (uniform_range(e, lo, hi)) {
    case Uniformity::equal: runs.rank_run(e, lo, hi, false, rank); return true;
    case Uniformity::nan: runs.rank_run(e, lo, hi, true, rank); return true;
    case Uniformity::one_class_and_nan: runs.rank_mixed_run(e, lo, hi, rank); return true;
    case Uniformity::mixed: break;
    }
    if (!distinct) return false;
    float low = e[lo].value, high = low;
    for (int q = lo; q <= hi; ++q) {
        const float v = e[q].value;
        if (v != v) return false;
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    if (high - low != static_cast<float>(hi - lo)) return false;
    for (int q = lo; q <= hi; ++q) rank[e[q].item] = lo + static_cast<int>(e[q].value - low) + 1;
    return true;
}

}  // namespace

ClassWork::ClassWork(int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    padded_.resize(n + 2 * padding);
    ties_before.resize(n);
}

// Float comparisons are false with NaN as the doubles' are: the same
// comparisons with the same outcomes, so the same exchanges.
void class_ranks(int count, ClassWork &work, RowClasses row, int *rank) {
    if (count <= 0) return;
    ClassEntry *e = work.entries();
    const int *ties_before = row.nan ? nullptr : work.ties_before.data();
    WorkStack stack;
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        bool ranked;
        if (ties_before) {
            ranked = ranked_in_sorted_row(e, lo, hi, ties_before, work.runs, rank);
        } else {
            ranked = hi - lo + 1 > insertion_max && ranked_in_row_with_nan(e, lo, hi, !row.repeats, work.runs, rank);
        }
        if (!ranked && hi - lo + 1 <= insertion_max) {
            if (ties_before)
                ranked_by_counting(e, lo, hi, rank);
            else
                ranked_by_insertion(e, lo, hi, rank);
            ranked = true;
        }
        if (ranked) {
            if (stack.empty()) break;
            stack.pop(lo, hi);
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        exchange(e, mid, lo + 1);
        median_of_three(e[lo], e[lo + 1], e[hi]);

        const ClassEntry pivot = e[lo + 1];
        const float v = pivot.value;
        int u = lo + 1;
        int w = hi;
        block_partition(e, v, u, w);
        e[lo + 1] = e[w];
        e[w] = pivot;
        // The pivot, and an entry equal to it where the scans met, are in
        // their final places.
        for (int q = w; q < u; ++q) rank[e[q].item] = q + 1;

        stack.defer_longer(lo, hi, u, w);
    }
}

}  // namespace tovi
