#include "ranking/radix_sort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace tovi {

namespace {

constexpr std::uint64_t nan_key = ~std::uint64_t{0};

// Unsigned keys in the order of the doubles; -0.0 and 0.0 share one key, and
// every NaN gets the largest, above +infinity.
inline std::uint64_t order_key(double v) {
    if (v != v) return nan_key;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Places are sorted in two counting passes of at most max_digit_bits each,
// whose counts fit the first-level cache beside the words.
constexpr int max_digit_bits = 11;
constexpr int max_place_bits = 2 * max_digit_bits;

// Where a word keeps its parts: the item number in the low item_bits bits,
// the place above it, low_bits of it sorted by the first pass and high_bits
// by the second.
struct Layout {
    int item_bits, low_bits, high_bits;
    int place_bits() const { return low_bits + high_bits; }
};

constexpr Layout wide_layout{32, max_digit_bits, max_digit_bits};

// Some 2^8 places per entry keep shared places rare; more would only
// lengthen the counts of a short row.
Layout narrow_layout(int count) {
    const int item_bits = static_cast<int>(std::bit_width(static_cast<unsigned>(count - 1)));
    const int place_bits = std::min({32 - item_bits, item_bits + 8, max_place_bits});
    const int high_bits = place_bits / 2;
    return {item_bits, place_bits - high_bits, high_bits};
}

// Orders a run of words that share their place by value(word) (an order key,
// or the entry itself when no NaN is about). Reports whether two words of the
// run have equal values. spare holds length words of scratch.
constexpr int few_values = 16;

template <class Word, class Value>
bool order_run(Word *run, int length, Value value, Word *spare) {
    auto less = [value](Word a, Word b) { return value(a) < value(b); };
    if (length == 2) {  // nearly every run
        const auto a = value(run[0]), b = value(run[1]);
        if (b < a) std::swap(run[0], run[1]);
        return a == b;
    }
    bool same = true;
    for (int m = 1; m < length && same; ++m) same = value(run[m]) == value(run[0]);
    if (same) return true;
    if (length <= 16) {
        for (int m = 1; m < length; ++m) {
            const Word w = run[m];
            int q = m - 1;
            for (; q >= 0 && less(w, run[q]); --q) run[q + 1] = run[q];
            run[q + 1] = w;
        }
        for (int m = 1; m < length; ++m)
            if (value(run[m]) == value(run[m - 1])) return true;
        return false;
    }
    // Long runs of a few values a unit in the last place apart (rows that
    // are nearly all ties) are put in order by counting, each word's value
    // told by how many of the run's values lie below it, without branches;
    // two of the run's more than sixteen words then share a value.
    using T = decltype(value(Word{}));
    T distinct[few_values];
    int kinds = 0;
    for (int m = 0; m < length; ++m) {
        const T v = value(run[m]);
        bool found = false;
        for (int k = 0; k < kinds; ++k) found |= distinct[k] == v;
        if (found) continue;
        if (kinds == few_values) {
            std::sort(run, run + length, less);
            for (int r = 1; r < length; ++r)
                if (value(run[r]) == value(run[r - 1])) return true;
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
    for (int m = 0; m < length; ++m) ++start[below(value(run[m]))];
    for (int k = 0, sum = 0; k < kinds; ++k) {
        const int c = start[k];
        start[k] = sum;
        sum += c;
    }
    for (int m = 0; m < length; ++m) spare[start[below(value(run[m]))]++] = run[m];
    std::memcpy(run, spare, sizeof(Word) * static_cast<std::size_t>(length));
    return true;
}

// The first pass takes the words of its two halves, [0, half) and [half, n)
// with half = n / 2, in turn, their low digits counted in two tables: two
// chains of increments run side by side, and an increment seldom waits for
// the one before. The first half's words go first in every bucket, which
// keeps the pass stable. The crowded high digit gains nothing from it.

// Turns counts (buckets of them) into the positions their words go to.
inline void place_buckets(std::uint32_t *count, int buckets) {
    std::uint32_t sum = 0;
    for (int b = 0; b < buckets; ++b) {
        const std::uint32_t c = count[b];
        count[b] = sum;
        sum += c;
    }
}

// The same for the two tables of the halves.
inline void place_halves(std::uint32_t *count, int buckets) {
    std::uint32_t *first = count, *second = count + buckets;
    std::uint32_t sum = 0;
    for (int b = 0; b < buckets; ++b) {
        const std::uint32_t c = first[b], d = second[b];
        first[b] = sum;
        second[b] = sum + c;
        sum += c + d;
    }
}

// The first pass: a stable counting pass of words by (from >> shift) & mask.
template <class Word>
void low_pass(const Word *from, Word *to, int n, std::uint32_t *count, int buckets, int shift, Word mask) {
    place_halves(count, buckets);
    std::uint32_t *const first = count, *const second = count + buckets;
    auto move = [=](std::uint32_t *table, Word w) { to[table[(w >> shift) & mask]++] = w; };
    const int half = n / 2;
    for (int q = 0; q < half; ++q) {
        move(first, from[q]);
        move(second, from[half + q]);
    }
    if (n % 2) move(second, from[n - 1]);
}

// The second pass, by from >> shift, count already turned into positions;
// when ranking, it also gives every item 1 + the position it lands on.
template <bool ranking, class Word>
void high_pass(const Word *from, Word *to, int n, std::uint32_t *count, Word item_mask, int shift, int *rank) {
    for (int q = 0; q < n; ++q) {
        const Word w = from[q];
        const std::uint32_t at = count[w >> shift]++;
        to[at] = w;
        if constexpr (ranking) rank[w & item_mask] = static_cast<int>(at) + 1;
    }
}

// Words side by side in the vector units.
template <class Word>
struct WordLanes;
template <>
struct WordLanes<std::uint32_t> {
    using type = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct WordLanes<std::uint64_t> {
    using type = std::uint64_t __attribute__((vector_size(16)));
};

// The words of one row, made by put_all (which counts both digits), sorted
// by place, then within each place by value.
template <class Word>
class WordSort {
public:
    WordSort(Layout layout, Word *words, Word *spare, std::uint32_t *counts)
        : layout_(layout), words_(words), spare_(spare), low_count_(counts),
          high_count_(counts + (std::size_t{2} << layout.low_bits)) {
        std::fill(counts, high_count_ + (std::size_t{1} << layout.high_bits), 0u);
    }

    std::uint32_t place_count() const { return std::uint32_t{1} << layout_.place_bits(); }

    // Makes the word of every item from its place, place_of(item), and
    // counts the digits.
    template <class Place>
    void put_all(int n, Place place_of) {
        // Copies, which the stores to the counts cannot be taken to change.
        Word *const words = words_;
        std::uint32_t *const first = low_count_, *const second = low_count_ + (1 << layout_.low_bits);
        std::uint32_t *const high = high_count_;
        const int low_shift = layout_.item_bits, high_shift = layout_.item_bits + layout_.low_bits;
        const Word low_mask = (Word{1} << layout_.low_bits) - 1;
        // The words first, in a loop free for the vector units, then counted.
        for (int r = 0; r < n; ++r)
            words[r] = static_cast<Word>(static_cast<Word>(place_of(r)) << low_shift | static_cast<Word>(r));
        const int half = n / 2;
        for (int r = 0; r < half; ++r) {
            const Word v = words[r], w = words[half + r];
            ++first[(v >> low_shift) & low_mask];
            ++second[(w >> low_shift) & low_mask];
            ++high[v >> high_shift];
            ++high[w >> high_shift];
        }
        if (n % 2) {
            ++second[(words[n - 1] >> low_shift) & low_mask];
            ++high[words[n - 1] >> high_shift];
        }
    }

    // Sorts the words by place: two stable passes, low digit first, each
    // skipped when every word shares its digit. The last pass also ranks the
    // items when rank is not null; over 32-bit words it then leaves the
    // words out of order, to be put right by order_runs.
    void sort_places(int n, int *rank, SortWork &work) {
        const int low_buckets = 1 << layout_.low_bits, high_buckets = 1 << layout_.high_bits;
        const int low_shift = layout_.item_bits, high_shift = layout_.item_bits + layout_.low_bits;
        const Word low_mask = static_cast<Word>(low_buckets - 1);
        const std::uint32_t count = static_cast<std::uint32_t>(n);
        const Word d = (words_[0] >> low_shift) & low_mask;
        if (low_count_[d] + low_count_[static_cast<Word>(low_buckets) + d] != count) {
            low_pass(words_, spare_, n, low_count_, low_buckets, low_shift, low_mask);
            std::swap(words_, spare_);
        }
        if (high_count_[words_[0] >> high_shift] == count) {
            if (rank)
                for (int q = 0; q < n; ++q) rank[item(words_[q])] = q + 1;
            return;
        }
        place_buckets(high_count_, high_buckets);
        if constexpr (std::is_same_v<Word, std::uint32_t>) {
            if (rank && ranking_pass(n, high_buckets, high_shift, work, rank)) return;
        }
        if (rank)
            high_pass<true>(words_, spare_, n, high_count_, item_mask(), high_shift, rank);
        else
            high_pass<false>(words_, spare_, n, high_count_, item_mask(), high_shift, rank);
        std::swap(words_, spare_);
    }

    // Puts every run of words that share a place in order by value(item) and,
    // when rank is not null, ranks the run's items anew. Returns whether two
    // words hold equal values.
    // prefetch(item) asks for the cache line of value(item) ahead of use.
    template <class Value, class Prefetch>
    bool order_runs(int n, Value value, Prefetch prefetch, int *rank, SortWork &work) {
        if (marked_) return order_marked_runs(n, value, rank, work);
        return order_adjacent_runs(n, value, prefetch, rank);
    }

    // rank[item] = 1 + its place in the order, for a long row: its words
    // are first put in buckets of 1024 items (in spare_), so that the ranks
    // of each bucket are written within 4 KiB instead of all over the row's
    // ranks, which a long row's caches do not hold. counts: 1024 entries.
    void rank_by_items(int n, int *rank, std::uint32_t *counts) {
        const int shift = std::max(0, static_cast<int>(std::bit_width(static_cast<unsigned>(n - 1))) - 10);
        const int buckets = ((n - 1) >> shift) + 1;
        std::fill(counts, counts + buckets, 0u);
        for (int q = 0; q < n; ++q) ++counts[item(words_[q]) >> shift];
        place_buckets(counts, buckets);
        for (int q = 0; q < n; ++q) {
            const int i = item(words_[q]);
            spare_[counts[i >> shift]++] = static_cast<Word>(static_cast<Word>(q + 1) << 32 | static_cast<Word>(i));
        }
        for (int q = 0; q < n; ++q) rank[static_cast<std::uint32_t>(spare_[q])] = static_cast<int>(spare_[q] >> 32);
    }

    // The sorted items as the class quicksort reads them, unless ranked.
    SortedItems result(SortWork &work, int n, bool ties, bool nan, const std::uint64_t *keys, const int *rank) const {
        if (rank && !ties && !nan) return {nullptr, false, false, nullptr, true};
        if constexpr (std::is_same_v<Word, std::uint64_t>) {
            return {words_, ties, nan, keys, false};
        } else {
            std::uint64_t *wide = work.words.data();
            if (marked_)  // the order is in the ranks alone
                for (int i = 0; i < n; ++i) wide[rank[i] - 1] = static_cast<std::uint64_t>(i);
            else
                for (int q = 0; q < n; ++q) wide[q] = static_cast<std::uint64_t>(item(words_[q]));
            return {wide, ties, nan, keys, false};
        }
    }

private:
    Word item_mask() const { return static_cast<Word>((Word{1} << layout_.item_bits) - 1); }
    int item(Word word) const { return static_cast<int>(word & item_mask()); }

    // The last pass over 32-bit words: ranks the items without writing the
    // sorted words, one store fewer for each. Each bucket's entry holds the
    // position its next word goes to and the word that went before, which
    // tells whether the two share a place; only such words are written, at
    // their positions in spare_, the positions marked in work.shared_bits.
    // A row that turns out to be crowded with shared places (ties, mostly),
    // whose branches would all go astray, is left to the pass that writes
    // the words: false, with nothing marked.
    bool ranking_pass(int n, int buckets, int shift, SortWork &work, int *rank) {
        std::uint64_t *const ends = work.ends.data();
        for (int b = 0; b < buckets; ++b) {
            const std::uint64_t before = static_cast<std::uint64_t>(b ^ 1) << shift;  // another high digit
            ends[b] = before << 32 | high_count_[b];
        }
        const Word *const from = words_;
        Word *const run_words = spare_;
        std::uint64_t *const marks = work.shared_bits.data();
        const int item_bits = layout_.item_bits;
        const Word mask = item_mask();
        int shared = 0;
        auto move = [&](int q) {
            const Word w = from[q];
            std::uint64_t &entry = ends[w >> shift];
            const std::uint64_t e = entry;
            const std::uint32_t at = static_cast<std::uint32_t>(e);
            const Word before = static_cast<Word>(e >> 32);
            entry = static_cast<std::uint64_t>(w) << 32 | (at + 1);
            rank[w & mask] = static_cast<int>(at) + 1;
            if (((before ^ w) >> item_bits) == 0) [[unlikely]] {
                run_words[at - 1] = before;
                run_words[at] = w;
                marks[at >> 6] |= std::uint64_t{1} << (at & 63);
                ++shared;
            }
        };
        // An eighth of the words tells: rows without ties share a place
        // for a few hundredths of their words.
        const int probe = n / 8;
        for (int q = 0; q < probe; ++q) move(q);
        if (shared > probe / 8) {
            std::fill(marks, marks + (n + 63) / 64, std::uint64_t{0});
            return false;
        }
        for (int q = probe; q < n; ++q) move(q);
        marked_ = true;
        return true;
    }

    // After ranking_pass: every run of marked positions, with the one before
    // it, holds the words of one place. Clears the marks.
    template <class Value>
    bool order_marked_runs(int n, Value value, int *rank, SortWork &work) {
        auto value_of = [this, value](Word word) { return value(item(word)); };
        std::uint64_t *const marks = work.shared_bits.data();
        Word *const run_words = spare_;
        bool equal = false;
        int s = -1, t = -2;  // the run being gathered, run_words[s .. t]
        auto finish = [&] {
            equal |= order_run(run_words + s, t - s + 1, value_of, words_);
            for (int m = s; m <= t; ++m) rank[item(run_words[m])] = m + 1;
        };
        for (int k = 0; k < (n + 63) / 64; ++k) {
            std::uint64_t left = marks[k];
            marks[k] = 0;
            for (; left; left &= left - 1) {
                const int at = 64 * k + std::countr_zero(left);
                if (at != t + 1) {
                    if (s >= 0) finish();
                    s = at - 1;
                }
                t = at;
            }
        }
        if (s >= 0) finish();
        return equal;
    }

    // After the passes that write the words: runs of adjacent words that
    // share a place.
    template <class Value, class Prefetch>
    bool order_adjacent_runs(int n, Value value, Prefetch prefetch, int *rank) {
        const Word *const w = words_;
        const int shift = layout_.item_bits;
        auto shared = [w, shift](int q) { return ((w[q] ^ w[q - 1]) >> shift) == 0; };
        auto value_of = [this, value](Word word) { return value(item(word)); };
        // Shared places are rare: blocks without one are passed over
        // without a branch per word.
        constexpr int block = 16;
        // The values of a long row's runs lie anywhere in it, mostly out of
        // the caches: those of the words ahead are asked for while these
        // are ordered, so that the misses overlap.
        constexpr int ahead = 256;
        const bool fetch = n > (1 << 16);
        bool equal = false;
        for (int q = 1; q < n;) {
            const int end = std::min(q + block, n);
            if (fetch && q + ahead + block <= n)
                for (int p = q + ahead; p < q + ahead + block; ++p)
                    if (shared(p)) {
                        prefetch(item(w[p - 1]));
                        prefetch(item(w[p]));
                    }
            if (end - q == block) {
                // The top bit of place - 1 is set where the place is 0, at
                // least one bit being taken by the item.
                using Lanes = typename WordLanes<Word>::type;
                constexpr int lanes = sizeof(Lanes) / sizeof(Word);
                Lanes any_lane = {};
                for (int k = 0; k < block; k += lanes) {
                    Lanes here, before;
                    std::memcpy(&here, w + q + k, sizeof here);
                    std::memcpy(&before, w + q + k - 1, sizeof before);
                    any_lane |= ((here ^ before) >> shift) - 1;
                }
                Word any = 0;
                for (int k = 0; k < lanes; ++k) any |= any_lane[k];
                if (!(any >> (8 * sizeof(Word) - 1))) {
                    q = end;
                    continue;
                }
            }
            for (; q < end; ++q) {
                if (!shared(q)) continue;
                const int s = q - 1;
                int t = q + 1;
                while (t < n && shared(t)) ++t;
                equal |= order_run(words_ + s, t - s, value_of, spare_);
                if (rank)
                    for (int m = s; m < t; ++m) rank[item(words_[m])] = m + 1;
                q = t;  // words_[t] starts a place of its own
            }
        }
        return equal;
    }

    Layout layout_;
    Word *words_, *spare_;
    std::uint32_t *low_count_, *high_count_;
    bool marked_ = false;  // ranked by ranking_pass: the words are not in order
};

// The smallest entry and the span of a row; false for a row with a NaN, an
// infinite span or a single value. Pairs of entries in four lanes, for the
// vector units.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

bool linear_range(int n, const double *row, double &low_out, double &span) {
    Pair low[4], high[4];
    PairMask nan = {0, 0};
    for (int k = 0; k < 4; ++k) low[k] = high[k] = Pair{row[0], row[0]};
    int q = 0;
    for (; q + 8 <= n; q += 8)
        for (int k = 0; k < 4; ++k) {
            Pair v;
            std::memcpy(&v, row + q + 2 * k, sizeof v);
            nan |= v != v;
            low[k] = v < low[k] ? v : low[k];
            high[k] = v > high[k] ? v : high[k];
        }
    double lowest = row[0], highest = row[0];
    bool nan_left = false;
    for (; q < n; ++q) {
        const double v = row[q];
        nan_left |= v != v;
        lowest = v < lowest ? v : lowest;
        highest = v > highest ? v : highest;
    }
    if (nan_left || (nan[0] | nan[1])) return false;
    for (int k = 0; k < 4; ++k)
        for (int lane = 0; lane < 2; ++lane) {
            lowest = std::min(lowest, low[k][lane]);
            highest = std::max(highest, high[k][lane]);
        }
    low_out = lowest;
    span = highest - lowest;
    return span < 1e300 && span != 0;
}

// Places on a scale of place_count steps from the smallest entry to the
// largest. Rounding keeps the place non-decreasing in the value, so equal
// entries share one and sorting by place leaves only entries of one place to
// be ordered by value.
template <class Word>
void put_linear(WordSort<Word> &sort, int n, const double *row, double low, double span) {
    const double places = sort.place_count();
    const double last = places - 1;
    const double scale = places / span;
    if (scale < 1e300) {
        sort.put_all(n, [row, low, scale, last](int r) {
            const double at = (row[r] - low) * scale;
            return static_cast<std::uint32_t>(static_cast<int>(at < last ? at : last));
        });
    } else {  // a span too small for a finite scale is divided by instead
        sort.put_all(n, [row, low, span, places, last](int r) {
            const double at = (row[r] - low) / span * places;
            return static_cast<std::uint32_t>(static_cast<int>(at < last ? at : last));
        });
    }
}

// Rows whose ranks outgrow the second-level cache (2^17 ints, 512 KiB) are
// ranked after the sort, bucket by bucket (rank_by_items), rather than by
// the last pass, whose stores land all over them.
template <class Word>
bool ranks_after_sort(int count) {
    return std::is_same_v<Word, std::uint64_t> && count > (1 << 17);
}

// The passes once every entry has its place: the sort, then the order
// within runs of one place by value(item); ranks into rank (when given) by
// the last pass, or after the sort where ranks_after_sort. True where
// entries tie.
template <class Word, class Value, class Prefetch>
bool sort_and_rank(WordSort<Word> &sort, int count, Value value, Prefetch prefetch, int *rank, SortWork &work) {
    int *const pass_rank = ranks_after_sort<Word>(count) ? nullptr : rank;
    sort.sort_places(count, pass_rank, work);
    const bool ties = sort.order_runs(count, value, prefetch, pass_rank, work);
    if (rank && !pass_rank && !ties) {
        if constexpr (std::is_same_v<Word, std::uint64_t>) sort.rank_by_items(count, rank, work.counts.data());
    }
    return ties;
}

template <class Word>
SortedItems sort_in(Layout layout, Word *words, Word *spare, int count, const double *row, SortWork &work, int *rank) {
    WordSort<Word> sort(layout, words, spare, work.counts.data());
    double low, span;
    if (linear_range(count, row, low, span)) {
        // No NaN: the doubles themselves compare as the quicksort compares them.
        put_linear(sort, count, row, low, span);
        const bool ties = sort_and_rank(
            sort, count, [row](int item) { return row[item]; }, [row](int item) { __builtin_prefetch(row + item); },
            rank, work);
        return sort.result(work, count, ties, false, nullptr, rank);
    }
    // NaN, an infinite span or one value: order keys, cut to their leading
    // place bits above the smallest.
    std::uint64_t *keys = work.keys.data();
    std::uint64_t low_key = nan_key, high_key = 0;
    bool nan = false;
    for (int q = 0; q < count; ++q) {
        const std::uint64_t key = order_key(row[q]);
        keys[q] = key;
        if (key == nan_key) {
            nan = true;
            continue;
        }
        low_key = key < low_key ? key : low_key;
        high_key = key > high_key ? key : high_key;
    }
    const int width = low_key <= high_key ? static_cast<int>(std::bit_width(high_key - low_key)) : 0;
    const int cut = width > layout.place_bits() ? width - layout.place_bits() : 0;
    const std::uint32_t top = sort.place_count() - 1;
    sort.put_all(count, [keys, top, low_key, cut](int q) {
        const std::uint64_t key = keys[q];
        return key == nan_key ? top : static_cast<std::uint32_t>((key - low_key) >> cut);
    });
    int *key_rank = nan ? nullptr : rank;  // a row with NaN goes to the class quicksort
    const bool ties = sort_and_rank(
        sort, count, [keys](int item) { return keys[item]; }, [keys](int item) { __builtin_prefetch(keys + item); },
        key_rank, work);
    return sort.result(work, count, ties, nan, keys, key_rank);
}

// ---- Long rows: one scatter over memory, the rest within the caches ----
//
// A row longer than the caches is sorted by its leading digit first: one
// counting pass puts every word in the bucket of its top place bits, the one
// pass whose stores land all over the memory, and each bucket (2^bucket_bits
// words on average; squared distances crowd the low buckets of the linear
// scale, so a typical entry's bucket holds 4000-5500 words, within the
// second-level cache) is then sorted, ordered within its shared places and
// ranked while it is in the cache. The words hold as many place bits as the
// item number leaves (up to 52, the doubles' mantissa), so that nearly every
// entry of a row without ties has a place of its own.

constexpr int bucket_bits = 10;
constexpr int max_long_place_bits = 52;

struct LongLayout {
    int item_bits, place_bits, top_bits;
};

LongLayout long_layout(int count) {
    const int item_bits = static_cast<int>(std::bit_width(static_cast<unsigned>(count - 1)));
    const int place_bits = std::min(64 - item_bits, max_long_place_bits);
    const int top_bits = std::clamp(item_bits - bucket_bits, 6, max_digit_bits + 1);
    return {item_bits, place_bits, top_bits};
}

// Sub-ranges this short are sorted by straight insertion.
constexpr int words_insertion_max = 24;

// The words come nearly in order, each at most a few places from its own,
// and whether one goes before the word ahead of it is a toss: that first
// step is taken without a branch (the larger of the two kept on, the smaller
// left behind), and only a word that goes further back, seldom, loops.
inline void insert_words(std::uint64_t *a, int m) {
    if (m < 2) return;
    std::uint64_t top = a[0];
    for (int q = 1; q < m; ++q) {
        const std::uint64_t w = a[q];
        const bool back = w < top;
        const std::uint64_t low = back ? w : top;
        top = back ? top : w;
        a[q] = top;
        a[q - 1] = low;
        if (q >= 2 && low < a[q - 2]) [[unlikely]] {
            int p = q - 2;
            for (; p >= 0 && low < a[p]; --p) a[p + 1] = a[p];
            a[p + 1] = low;
        }
    }
}

// Counts for one level of sort_words per level of its recursion.
constexpr int words_digit_max_bits = 12;
constexpr int words_max_depth = (max_long_place_bits + 3) / 4 + 1;
constexpr std::size_t words_counts_size = std::size_t{words_max_depth} << words_digit_max_bits;

// Sorts the m words of a by place (word >> item_bits; the words of one place
// in any order), most significant digit first, and returns where they are:
// a, or tmp (m words of scratch). The places lie in [low_place, low_place +
// 2^bits); with bits < 0 that span is found from the words, so that a crowded
// sub-range is spread over as many sub-buckets as the words of a sparse one.
// counts: words_counts_size.
std::uint64_t *sort_words(std::uint64_t *a, int m, std::uint64_t *tmp, int item_bits, std::uint64_t low_place,
                          int bits, std::uint32_t *counts, int depth) {
    if (m <= words_insertion_max) {
        insert_words(a, m);
        return a;
    }
    if (bits < 0) {
        std::uint64_t lo = a[0], hi = a[0];
        for (int q = 1; q < m; ++q) {
            lo = a[q] < lo ? a[q] : lo;
            hi = a[q] > hi ? a[q] : hi;
        }
        low_place = lo >> item_bits;
        const std::uint64_t span = (hi >> item_bits) - low_place;
        if (span == 0) return a;  // one place: ordered by value afterwards
        bits = static_cast<int>(std::bit_width(span));
    }
    // About one word per sub-bucket (half a word was slower: the counts'
    // prefix outweighed the straight insertion it spared); each level takes
    // at least four bits, so the depth stays within words_max_depth.
    const int digit_bits = std::min(bits, std::clamp(static_cast<int>(std::bit_width(static_cast<unsigned>(m))), 4,
                                                     words_digit_max_bits));
    const int shift = item_bits + bits - digit_bits;
    const std::uint64_t base = low_place << item_bits;
    const int buckets = 1 << digit_bits;
    std::uint32_t *const count = counts + (static_cast<std::size_t>(depth) << words_digit_max_bits);
    std::fill(count, count + buckets, 0u);
    for (int q = 0; q < m; ++q) ++count[(a[q] - base) >> shift];
    std::uint32_t most = 0, sum = 0;
    for (int b = 0; b < buckets; ++b) {
        const std::uint32_t c = count[b];
        most = c > most ? c : most;
        count[b] = sum;
        sum += c;
    }
    for (int q = 0; q < m; ++q) {
        const std::uint64_t w = a[q];
        tmp[count[(w - base) >> shift]++] = w;
    }
    if (digit_bits == bits) return tmp;  // every sub-bucket holds one place
    // Crowded sub-buckets are sorted on their own (count[b] is now the end
    // of sub-bucket b); then one straight insertion over the whole range
    // moves each word at most within its sub-bucket.
    if (static_cast<int>(most) > words_insertion_max) {
        std::uint32_t start = 0;
        for (int b = 0; b < buckets; ++b) {
            const std::uint32_t end = count[b];
            const int size = static_cast<int>(end - start);
            if (size > words_insertion_max) {
                const std::uint64_t *sorted =
                    sort_words(tmp + start, size, a + start, item_bits, 0, -1, counts, depth + 1);
                if (sorted != tmp + start)
                    std::memcpy(tmp + start, sorted, sizeof(std::uint64_t) * static_cast<std::size_t>(size));
            }
            start = end;
        }
    }
    insert_words(tmp, m);
    return tmp;
}

// The place of a value on a scale of 2^place_bits steps over [low, low + span].
struct LongScale {
    double low, span, scale, places, last;
    bool divide;  // a span too small for a finite scale is divided by instead
    LongScale(double low_, double span_, int place_bits)
        : low(low_), span(span_), scale(0), places(std::ldexp(1.0, place_bits)), last(places - 1), divide(false) {
        scale = places / span;
        divide = !(scale < 1e300);
    }
};

template <bool divide>
void long_buckets(int n, const double *row, const LongScale &scale, const LongLayout &layout, std::uint32_t *count,
                  std::uint64_t *words) {
    const int top_place_shift = layout.place_bits - layout.top_bits;
    auto place = [&scale](double v) {
        const double at = divide ? (v - scale.low) / scale.span * scale.places : (v - scale.low) * scale.scale;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(at < scale.last ? at : scale.last));
    };
    const int buckets = 1 << layout.top_bits;
    std::uint32_t *const first = count, *const second = count + buckets;
    std::fill(count, count + 2 * buckets, 0u);
    const int half = n / 2;
    for (int r = 0; r < half; ++r) {
        ++first[place(row[r]) >> top_place_shift];
        ++second[place(row[half + r]) >> top_place_shift];
    }
    if (n % 2) ++second[place(row[n - 1]) >> top_place_shift];
    place_halves(count, buckets);
    const int item_bits = layout.item_bits;
    auto move = [&](std::uint32_t *table, int r) {
        const std::uint64_t p = place(row[r]);
        words[table[p >> top_place_shift]++] = p << item_bits | static_cast<std::uint64_t>(r);
    };
    for (int r = 0; r < half; ++r) {
        move(first, r);
        move(second, half + r);
    }
    if (n % 2) move(second, n - 1);
}

// The ranks of the words this far ahead are asked for while these are
// written, so that the stores' misses overlap.
constexpr int rank_ahead = 32;

// Ranks the m sorted words of one bucket, whose first position is start,
// after ordering the words of each shared place by value; without ranking,
// puts the items back in a in order. True where two entries are equal.
template <bool ranking, class Value>
bool rank_bucket(std::uint64_t *sorted, int m, std::uint64_t *a, std::uint64_t *tmp, int item_bits, Value value_of,
                 int *rank, int start) {
    const std::uint64_t item_mask = (std::uint64_t{1} << item_bits) - 1;
    bool ties = false;
    auto put = [&](int q) {
        const std::uint64_t item = sorted[q] & item_mask;
        if constexpr (ranking)
            rank[item] = start + q + 1;
        else
            a[q] = item;
    };
    auto step = [&](int &q) {
        if (q + 1 < m && ((sorted[q] ^ sorted[q + 1]) >> item_bits) == 0) [[unlikely]] {
            int t = q + 2;
            while (t < m && ((sorted[t] ^ sorted[q]) >> item_bits) == 0) ++t;
            // Scratch: tmp when the words are in a, else a from q on, not
            // yet written.
            ties |= order_run(sorted + q, t - q, value_of, sorted == a ? tmp : a + q);
            for (; q < t - 1; ++q) put(q);
        }
        put(q);
    };
    int q = 0;
    if constexpr (ranking) {
        for (int p = 0; p < std::min(m, rank_ahead); ++p) __builtin_prefetch(rank + (sorted[p] & item_mask), 1);
        for (; q < m - rank_ahead; ++q) {
            __builtin_prefetch(rank + (sorted[q + rank_ahead] & item_mask), 1);
            step(q);
        }
    }
    for (; q < m; ++q) step(q);
    return ties;
}

// A row of more than long_sort_max_short entries without NaN and with a finite
// span (linear_range). Ranks into rank when given and no entries tie; else
// work.words gets the items in order.
SortedItems sort_long(int count, const double *row, double low, double span, SortWork &work, int *rank) {
    const LongLayout layout = long_layout(count);
    const LongScale scale(low, span, layout.place_bits);
    std::uint64_t *const words = work.words.data();
    std::uint32_t *const top = work.counts.data();
    if (scale.divide)
        long_buckets<true>(count, row, scale, layout, top, words);
    else
        long_buckets<false>(count, row, scale, layout, top, words);
    // top[b] now ends bucket b; the second half's table ends the buckets.
    const int buckets = 1 << layout.top_bits;
    const std::uint32_t *const ends = top + buckets;
    const int item_bits = layout.item_bits;
    const std::uint64_t item_mask = (std::uint64_t{1} << item_bits) - 1;
    std::uint64_t *const tmp = work.spare.data();
    std::uint32_t *const counts = work.long_counts.data();
    auto value_of = [row, item_mask](std::uint64_t w) { return row[w & item_mask]; };
    bool ties = false;
    std::uint32_t start = 0;
    for (int b = 0; b < buckets; ++b) {
        const std::uint32_t end = ends[b];
        std::uint64_t *const a = words + start;
        const int m = static_cast<int>(end - start);
        const std::uint64_t low_place = static_cast<std::uint64_t>(b) << (layout.place_bits - layout.top_bits);
        std::uint64_t *const sorted =
            sort_words(a, m, tmp, item_bits, low_place, layout.place_bits - layout.top_bits, counts, 0);
        // Each item ranked as it goes (or, without rank, put back in a in
        // order). The ranks land all over the row's, which the third-level
        // cache holds: cheaper than a scatter of them by item through memory.
        if (rank)
            ties |= rank_bucket<true>(sorted, m, a, tmp, item_bits, value_of, rank, static_cast<int>(start));
        else
            ties |= rank_bucket<false>(sorted, m, a, tmp, item_bits, value_of, rank, static_cast<int>(start));
        start = end;
    }
    // The order the class quicksort reads, from the ranks.
    if (rank && ties)
        for (int i = 0; i < count; ++i) words[rank[i] - 1] = static_cast<std::uint64_t>(i);
    if (rank && !ties) return {nullptr, false, false, nullptr, true};
    return {words, ties, false, nullptr, false};
}

}  // namespace

SortWork::SortWork(int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    keys.resize(n);
    words.resize(n);
    if (count > narrow_max_count) {
        spare.resize(n);
    } else {
        narrow_words.resize(n);
        narrow_spare.resize(n);
        ends.resize(std::size_t{1} << max_digit_bits);
        shared_bits.resize((n + 63) / 64);
    }
    // Three tables of the two passes, or the two halves' tables of a long
    // row's leading digit.
    counts.resize(std::size_t{4} << max_digit_bits);
    if (count > long_sort_max_short) long_counts.resize(words_counts_size);
}

SortedItems sort_items(int count, const double *row, SortWork &work, int *rank) {
    if (count <= narrow_max_count)
        return sort_in(narrow_layout(count), work.narrow_words.data(), work.narrow_spare.data(), count, row, work, rank);
    if (count > long_sort_max_short) {
        double low, span;
        if (linear_range(count, row, low, span)) return sort_long(count, row, low, span, work, rank);
    }
    return sort_in(wide_layout, work.words.data(), work.spare.data(), count, row, work, rank);
}

}  // namespace tovi
