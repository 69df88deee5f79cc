#include "radix_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

}  // namespace

SortWork::SortWork(int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    keys.resize(n);
    words.resize(n);
    spare.resize(n);
    counts.resize(2 * digit_count);
}

SortedItems sort_items(int count, const double *row, SortWork &work) {
    std::uint64_t *words = work.words.data();
    std::uint64_t *spare = work.spare.data();
    std::uint32_t *counts = work.counts.data();
    if (linear_words(count, row, words, counts)) {
        // No NaN: the doubles themselves compare as the quicksort compares them.
        const bool ties = sort_words(words, spare, count, counts, [row](int item) { return row[item]; });
        return {words, ties, false, nullptr};
    }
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
    return {words, ties, nan, keys};
}

}  // namespace tovi
