#include "fast_ranking.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "ranking.h"

namespace tovi {

namespace {

std::atomic<RankRoute> forced_route{RankRoute::automatic};

constexpr std::uint64_t nan_key = ~std::uint64_t{0};

// Unsigned keys in the order of the doubles; -0.0 and 0.0 share one key, and
// every NaN gets the largest, above +infinity.
inline std::uint64_t order_key(double v) {
    if (v != v) return nan_key;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Words are sorted by a key of sort_bits bits in their upper half, in two
// passes of digit_bits, whose counts fit the first-level cache beside the
// words. Keys that the reduction to sort_bits merges are put in order
// afterwards.
constexpr int digit_bits = 11;
constexpr int digit_count = 1 << digit_bits;
constexpr int sort_bits = 2 * digit_bits;

// Stable LSD radix sort of words by bits 32 .. 32 + sort_bits - 1. A digit
// that every word shares is skipped.
// counts holds both digits' counts (digit_count each, low digit first),
// taken as the words were made, by count_word.
inline void count_word(std::uint32_t *counts, std::uint64_t w) {
    ++counts[(w >> 32) & (digit_count - 1)];
    ++counts[digit_count + ((w >> (32 + digit_bits)) & (digit_count - 1))];
}

void radix_sort_upper(std::uint64_t *&words, std::uint64_t *&spare, int n, std::uint32_t *counts) {
    std::uint32_t *count0 = counts, *count1 = counts + digit_count;
    for (int p = 0; p < 2; ++p) {
        const int shift = 32 + digit_bits * p;
        std::uint32_t *count = p == 0 ? count0 : count1;
        if (count[(words[0] >> shift) & (digit_count - 1)] == static_cast<std::uint32_t>(n)) continue;
        std::uint32_t sum = 0;
        for (int b = 0; b < digit_count; ++b) {
            const std::uint32_t c = count[b];
            count[b] = sum;
            sum += c;
        }
        for (int q = 0; q < n; ++q) {
            const std::uint64_t w = words[q];
            spare[count[(w >> shift) & (digit_count - 1)]++] = w;
        }
        std::swap(words, spare);
    }
}

inline int item_of(std::uint64_t word) { return static_cast<int>(word & 0xffffffffu); }

// Orders a run of words that share their upper key half by the whole value,
// value(item) (an order key, or the entry itself when no NaN is about).
// Reports whether two words of the run have equal values. spare holds
// length words of scratch.
constexpr int few_values = 16;

template <class Value>
bool order_run(std::uint64_t *run, int length, Value value, std::uint64_t *spare) {
    auto less = [value](std::uint64_t a, std::uint64_t b) { return value(item_of(a)) < value(item_of(b)); };
    bool same = true;
    for (int m = 1; m < length && same; ++m) same = value(item_of(run[m])) == value(item_of(run[0]));
    if (same) return true;
    if (length <= 16) {
        for (int m = 1; m < length; ++m) {
            const std::uint64_t w = run[m];
            int q = m - 1;
            for (; q >= 0 && less(w, run[q]); --q) run[q + 1] = run[q];
            run[q + 1] = w;
        }
        for (int m = 1; m < length; ++m)
            if (value(item_of(run[m])) == value(item_of(run[m - 1]))) return true;
        return false;
    }
    // Long runs of a few values a unit in the last place apart (rows that
    // are nearly all ties) are put in order by counting, each word's value
    // told by how many of the run's values lie below it, without branches;
    // two of the run's more than sixteen words then share a value.
    using T = decltype(value(0));
    T distinct[few_values];
    int kinds = 0;
    for (int m = 0; m < length; ++m) {
        const T v = value(item_of(run[m]));
        bool found = false;
        for (int k = 0; k < kinds; ++k) found |= distinct[k] == v;
        if (found) continue;
        if (kinds == few_values) {
            std::sort(run, run + length, less);
            for (int r = 1; r < length; ++r)
                if (value(item_of(run[r])) == value(item_of(run[r - 1]))) return true;
            return false;
        }
        // Kept in ascending order.
        int k = kinds++;
        for (; k > 0 && v < distinct[k - 1]; --k) distinct[k] = distinct[k - 1];
        distinct[k] = v;
    }
    auto below = [&distinct, kinds](T v) {
        int b = 0;
        for (int k = 0; k < kinds; ++k) b += distinct[k] < v;
        return b;
    };
    int start[few_values] = {};
    for (int m = 0; m < length; ++m) ++start[below(value(item_of(run[m])))];
    for (int k = 0, sum = 0; k < kinds; ++k) {
        const int c = start[k];
        start[k] = sum;
        sum += c;
    }
    for (int m = 0; m < length; ++m) spare[start[below(value(item_of(run[m])))]++] = run[m];
    std::memcpy(run, spare, sizeof(std::uint64_t) * length);
    return true;
}

// Sorts the words by their upper halves (counted by count_word), then every
// run that shares one by value(item). Returns whether two words hold equal
// values.
template <class Value>
bool sort_words(std::uint64_t *&words, std::uint64_t *&spare, int n, std::uint32_t *counts, Value value) {
    radix_sort_upper(words, spare, n, counts);
    bool equal = false;
    for (int s = 0; s < n;) {
        int t = s + 1;
        const std::uint64_t upper = words[s] >> 32;
        while (t < n && (words[t] >> 32) == upper) ++t;
        if (t - s > 1) equal |= order_run(words + s, t - s, value, spare);
        s = t;
    }
    return equal;
}

// Words of a row without NaN and with a finite span: the entries' places on
// a scale of 2^sort_bits steps from the smallest to the largest. Rounding keeps the
// place non-decreasing in the value, so equal entries share one and sorting
// by place leaves only entries of one place to be ordered by value. Returns
// false for a row with a NaN, an infinite span or a single value.
bool linear_words(int n, const double *row, std::uint64_t *words, std::uint32_t *counts) {
    double low4[4], high4[4];
    bool nan = false;
    for (int k = 0; k < 4; ++k) low4[k] = high4[k] = row[0];
    int q = 0;
    for (; q + 4 <= n; q += 4)
        for (int k = 0; k < 4; ++k) {
            const double v = row[q + k];
            nan |= v != v;
            low4[k] = v < low4[k] ? v : low4[k];
            high4[k] = v > high4[k] ? v : high4[k];
        }
    for (; q < n; ++q) {
        const double v = row[q];
        nan |= v != v;
        low4[0] = v < low4[0] ? v : low4[0];
        high4[0] = v > high4[0] ? v : high4[0];
    }
    if (nan) return false;
    const double low = std::min(std::min(low4[0], low4[1]), std::min(low4[2], low4[3]));
    const double high = std::max(std::max(high4[0], high4[1]), std::max(high4[2], high4[3]));
    const double span = high - low;
    if (!(span < 1e300) || span == 0) return false;
    std::fill(counts, counts + 2 * digit_count, 0u);
    constexpr double places = 1 << sort_bits;
    constexpr double last = places - 1;
    const double scale = places / span;
    if (scale < 1e300) {
        for (int r = 0; r < n; ++r) {
            const double at = (row[r] - low) * scale;
            const std::uint64_t place = static_cast<std::uint32_t>(static_cast<int>(at < last ? at : last));
            words[r] = place << 32 | static_cast<std::uint32_t>(r);
            count_word(counts, words[r]);
        }
    } else {  // a span too small for a finite scale is divided by instead
        for (int r = 0; r < n; ++r) {
            const double at = (row[r] - low) / span * places;
            const std::uint64_t place = static_cast<std::uint32_t>(static_cast<int>(at < last ? at : last));
            words[r] = place << 32 | static_cast<std::uint32_t>(r);
            count_word(counts, words[r]);
        }
    }
    return true;
}

inline void exchange(ClassEntry *e, int p, int q) { std::swap(e[p], e[q]); }

// The partition's scans, a block at a time and without branches on the data.
// The upward scan stops at the k-th entry from the left that is not below the
// pivot, the downward one at the k-th from the right that is not above it,
// and the two are exchanged while the first lies left of the second. While
// the blocks being scanned stay apart, every such pair lies in the right
// order and every scanned entry is still as it was, so the pairs found here
// are exactly the exchanges of the entry-by-entry scans, in their order.
// (u, w) is left at the last pair exchanged, the state from which those scans
// go on.
constexpr int partition_block = 32;

#if defined(__SSE2__)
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

// The classes of four entries side by side.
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
#if defined(__SSE2__)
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
#if defined(__SSE2__)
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
}

// The same sort on a sub-range whose entries are all equal, or all NaN.
// Every comparison then has a known outcome: the median of three exchanges
// nothing, and both scans stop at once, so a partition exchanges the middle
// pairs from the outside in; the straight insertion moves nothing among
// equal entries and, as each NaN goes past every other, reverses a stretch
// of NaN. What remains are the moves, in the same order, without a
// comparison to wait for.
template <bool nan>
void equal_quicksort(ClassEntry *e, int lo, int hi) {
    WorkStack stack;
    for (;;) {
        if (hi - lo < 7) {
            if (nan) std::reverse(e + lo, e + hi + 1);
            if (stack.empty()) break;
            stack.pop(lo, hi);
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        exchange(e, mid, lo + 1);
        const ClassEntry pivot = e[lo + 1];
        int u = lo + 1;
        int w = hi;
        for (;;) {
            ++u;
            --w;
            if (w < u) break;
            exchange(e, u, w);
        }
        e[lo + 1] = e[w];
        e[w] = pivot;
        // A sub-range of at most 2^24 entries never fills the stack.
        stack.defer_longer(lo, hi, u, w);
    }
}

// Whether e[lo .. hi] all hold one value that is not NaN (1), or all NaN
// (2); 0 otherwise. Mixed ranges are told apart after a few entries.
inline int uniform_range(const ClassEntry *e, int lo, int hi) {
    const float first = e[lo].value;
    int q = lo + 1;
    if (first == first) {
        while (q <= hi && e[q].value == first) ++q;
        return q > hi ? 1 : 0;
    }
    while (q <= hi && e[q].value != e[q].value) ++q;
    return q > hi ? 2 : 0;
}

// rank_values, step for step, on class entries: the same comparisons with the
// same outcomes (float comparisons are false with NaN as the doubles' are),
// so the same exchanges and the same final order.
void class_quicksort(ClassEntry *e, int count) {
    WorkStack stack;
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        if (hi - lo < 7) {
            for (int m = lo + 1; m <= hi; ++m) {
                const ClassEntry v = e[m];
                int q = m - 1;
                for (; q >= lo && !(e[q].value <= v.value); --q) e[q + 1] = e[q];
                e[q + 1] = v;
            }
            if (stack.empty()) break;
            stack.pop(lo, hi);
            continue;
        }
        // Heavily tied rows soon break into runs of one class, and rows of
        // NaN are one run from the start; each such sub-range is sorted by
        // the moves alone.
        if (const int uniform = uniform_range(e, lo, hi)) {
            if (uniform == 1)
                equal_quicksort<false>(e, lo, hi);
            else
                equal_quicksort<true>(e, lo, hi);
            if (stack.empty()) break;
            stack.pop(lo, hi);
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        exchange(e, mid, lo + 1);
        if (e[lo].value > e[hi].value) exchange(e, lo, hi);
        if (e[lo + 1].value > e[hi].value) exchange(e, lo + 1, hi);
        if (e[lo].value > e[lo + 1].value) exchange(e, lo, lo + 1);

        const ClassEntry pivot = e[lo + 1];
        const float v = pivot.value;
        int u = lo + 1;
        int w = hi;
        block_partition(e, v, u, w);
        for (;;) {
            do ++u; while (e[u].value < v);
            do --w; while (e[w].value > v);
            if (w < u) break;
            exchange(e, u, w);
        }
        e[lo + 1] = e[w];
        e[w] = pivot;

        stack.defer_longer(lo, hi, u, w);
    }
}

}  // namespace

RankWork::RankWork(int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    index.resize(n);
    if (count >= fast_sort_min_count) {
        keys.resize(n);
        words.resize(n);
        spare.resize(n);
        counts.resize(2 * digit_count);
        if (count <= class_max_count) entries.resize(n);
    }
}

void rank_row(int count, double *row, RankWork &work, int *rank) {
    const RankRoute route = forced_rank_route();
    if (count < fast_sort_min_count || route == RankRoute::quicksort_only) {
        rank_values(count, row, work.index.data(), rank);
        return;
    }
    ClassEntry *e = work.entries.data();
    std::uint64_t *words = work.words.data();
    std::uint64_t *spare = work.spare.data();
    std::uint32_t *counts = work.counts.data();
    const float nan_class = std::numeric_limits<float>::quiet_NaN();
    if (linear_words(count, row, words, counts)) {
        // No NaN: the doubles themselves compare as the quicksort compares them.
        const bool ties = sort_words(words, spare, count, counts, [row](int item) { return row[item]; });
        if (!ties && route != RankRoute::classes_always) {
            for (int q = 0; q < count; ++q) rank[item_of(words[q])] = q + 1;
            return;
        }
        if (count > class_max_count) {
            rank_values(count, row, work.index.data(), rank);
            return;
        }
        // The class of an entry is the number of distinct values below it.
        int cls = 0;
        for (int q = 0; q < count; ++q) {
            const int item = item_of(words[q]);
            if (q > 0 && row[item] != row[item_of(words[q - 1])]) ++cls;
            e[item] = ClassEntry{static_cast<float>(cls), item};
        }
    } else {
        // NaN, an infinite span or one value: order keys, cut to the leading
        // sort_bits bits of their span.
        std::uint64_t *keys = work.keys.data();
        std::uint64_t low = nan_key, high = 0;
        bool nan = false;
        for (int q = 0; q < count; ++q) {
            const std::uint64_t key = order_key(row[q]);
            keys[q] = key;
            if (key == nan_key) {
                nan = true;
                continue;
            }
            low = key < low ? key : low;
            high = key > high ? key : high;
        }
        const int width = low <= high ? std::bit_width(high - low) : 0;
        const int cut = width > sort_bits ? width - sort_bits : 0;
        constexpr std::uint64_t top = (std::uint64_t{1} << sort_bits) - 1;
        std::fill(counts, counts + 2 * digit_count, 0u);
        for (int q = 0; q < count; ++q) {
            const std::uint64_t key = keys[q];
            const std::uint64_t reduced = key == nan_key ? top : (key - low) >> cut;
            words[q] = (reduced << 32) | static_cast<std::uint32_t>(q);
            count_word(counts, words[q]);
        }
        const bool ties = sort_words(words, spare, count, counts, [keys](int item) { return keys[item]; });
        if (!nan && !ties && route != RankRoute::classes_always) {
            for (int q = 0; q < count; ++q) rank[item_of(words[q])] = q + 1;
            return;
        }
        if (count > class_max_count) {
            rank_values(count, row, work.index.data(), rank);
            return;
        }
        int cls = 0;
        for (int q = 0; q < count; ++q) {
            const int item = item_of(words[q]);
            if (q > 0 && keys[item] != keys[item_of(words[q - 1])]) ++cls;
            e[item] = ClassEntry{keys[item] == nan_key ? nan_class : static_cast<float>(cls), item};
        }
    }
    class_quicksort(e, count);
    for (int q = 0; q < count; ++q) rank[e[q].item] = q + 1;
}

void force_rank_route(RankRoute route) { forced_route.store(route, std::memory_order_relaxed); }
RankRoute forced_rank_route() { return forced_route.load(std::memory_order_relaxed); }

}  // namespace tovi
