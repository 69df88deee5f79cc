// Ranks of one dissimilarity row: a non-recursive quicksort that moves an
// index array alongside the row. Which of several equal entries gets which
// rank is decided by the exact order of its steps, and the ranks feed the
// score directly, so that order is part of the result.
#pragma once

namespace tovi {

// Sub-ranges of at most this many entries are sorted by straight insertion,
// longer ones partitioned. Where equal entries end depends on it, so every
// replay of the sort (class_sort.h, equal_runs.h) takes it from here.
inline constexpr int insertion_max = 7;

// Pending sub-ranges the sort can hold. The smaller side is always sorted
// first, so only rows of 2^28 entries or more can overflow it.
inline constexpr int work_stack_pairs = 25;

// The longest row the stack holds: the range still being split at least
// halves with every range put in, and ranges of insertion_max entries or
// fewer are not split, so a full stack needs a row of
// (insertion_max + 1) * 2^work_stack_pairs entries.
// Hosts refuse more items (tovi_max_items), and so does the extension's
// entry with a status, since the sort ends the process.
inline constexpr int max_ranked_items = ((insertion_max + 1) << work_stack_pairs) - 1;
static_assert(max_ranked_items == (1 << 28) - 1);

// What a full work stack does: ends the process with status 1, as qtovi's
// contract says (work_stack_exit.cpp). It is one function of its own file so
// that a host that links no process exit (R's package, whose every entry
// refuses such rows first) can put its own in that file's place.
[[noreturn]] void work_stack_full();

// The sort's pending sub-ranges, taken out in the reverse order of putting
// in. Which side waits decides the order of equal entries, so every version
// of the sort shares this one.
class WorkStack {
public:
    explicit WorkStack(int capacity = work_stack_pairs) : capacity_(capacity) {}
    bool empty() const { return pending_ == 0; }
    void pop(int &lo, int &hi) {
        --pending_;
        lo = ranges_[2 * pending_];
        hi = ranges_[2 * pending_ + 1];
    }
    // After lo..hi is partitioned into lo..w-1 and u..hi, the longer side
    // waits (the right one on equal lengths) and lo..hi becomes the shorter.
    // A full stack ends the process with status 1.
    void defer_longer(int &lo, int &hi, int u, int w) {
        if (pending_ == capacity_) work_stack_full();
        if (hi - u + 1 >= w - lo) {
            ranges_[2 * pending_] = u;
            ranges_[2 * pending_ + 1] = hi;
            hi = w - 1;
        } else {
            ranges_[2 * pending_] = lo;
            ranges_[2 * pending_ + 1] = w - 1;
            lo = u;
        }
        ++pending_;
    }

private:
    int ranges_[2 * work_stack_pairs];
    int pending_ = 0;
    int capacity_;
};

// Sorts row (count entries) ascending in place and writes the 1-based rank of
// every original entry to rank. index is count ints of scratch. Comparisons
// are plain IEEE comparisons, false when a NaN takes part. On work-stack
// overflow the process exits with status 1. stack_pairs below the default
// exists for tests only.
void rank_values(int count, double *row, int *index, int *rank, int stack_pairs = work_stack_pairs);

}  // namespace tovi
