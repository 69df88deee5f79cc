// The items of one dissimilarity row in ascending order of value, by radix
// sorts: a row without NaN and with a finite span is sorted on each entry's
// place on a linear scale from its smallest to its largest entry, any other
// row on order-preserving keys; entries that share a place are put in order
// by value afterwards, which also tells whether two entries are equal.
//
// A sorted word holds an entry's place above its item number. Rows of up to
// narrow_max_count entries are sorted in 32-bit words, with as many place
// bits as the item number leaves (fewer for short rows, whose counts would
// outweigh them), and their last pass writes the ranks instead of the words;
// longer rows would share too many places in 32 bits and use 64.
#pragma once

#include <cstdint>
#include <vector>

namespace tovi {

inline constexpr int narrow_max_count = 1 << 13;
// Rows longer than this, without NaN and with a finite span, are sorted by
// their leading digit first, then bucket by bucket within the caches; up to
// it the two passes over all the words stay within the second-level cache
// and are quicker.
inline constexpr int long_sort_max_short = 1 << 17;

// Scratch for one row, reused for every row of a call.
struct SortWork {
    explicit SortWork(int count);
    std::vector<std::uint64_t> keys, words, spare;       // spare: rows above narrow_max_count
    std::vector<std::uint32_t> narrow_words, narrow_spare;  // rows up to narrow_max_count
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> long_counts;  // rows above long_sort_max_short: the buckets' digits
    std::vector<std::uint64_t> ends, shared_bits;  // the last pass over 32-bit words; shared_bits kept clear
};

// A sorted item: the item number in the low half of a word.
inline int item_of(std::uint64_t word) { return static_cast<int>(word & 0xffffffffu); }

struct SortedItems {
    const std::uint64_t *words;  // item_of(words[q]) is the q-th smallest; NaN last. Null when ranked
    bool ties;                   // two entries are IEEE-equal (-0.0 == 0.0), or two are NaN
    bool nan;                    // some entry is NaN
    // When not null, the order key of every item (all NaN share one), to be
    // compared in place of the row's values, which then cannot tell NaN apart.
    const std::uint64_t *keys;
    // The row has neither ties nor NaN and rank holds every item's rank;
    // nothing else is then set.
    bool ranked;
};

// Sorts the items of row (count entries, count >= 2). The row is only read.
// With rank not null, a row without ties or NaN is ranked outright
// (rank[item] = 1 + its place in the order) and its words are not given;
// rank may be overwritten for any other row too.
SortedItems sort_items(int count, const double *row, SortWork &work, int *rank = nullptr);

}  // namespace tovi
