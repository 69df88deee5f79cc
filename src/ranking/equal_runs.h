// The quicksort of rank_values on a sub-range whose entries all compare
// equal, or are all NaN. Every comparison then has a known outcome, so the
// moves, and the order they leave, depend on the length alone: the median of
// three exchanges nothing and both scans stop at once, so a partition
// exchanges the middle and the second entry and then the pairs from the
// outside in; the straight insertion moves nothing among equal entries and,
// as each NaN goes past every other, reverses a stretch of NaN.
//
// The same holds for a sub-range whose entries that are not NaN all share one
// class, with NaN anywhere among them: every comparison of the median of three
// and of the scans involves two equal entries or a NaN, and comes out false,
// as in a run of equal entries (also when the pivot is NaN). So its
// partitions make the moves of an equal run of its length, and only the
// straight insertions at the leaves, whose bounds also follow from the length,
// have to be done on the entries themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace tovi {

struct ClassEntry;

// Runs up to this length are put in order by one gather from a table of
// their final order, made the first time the length occurs; longer runs are
// partitioned entry by entry until their pieces are that short. The tables
// of every length take at most 2 * 256 * 257 / 2 two-byte entries (128 KiB).
inline constexpr int equal_run_table_max = 256;
// Offsets within a run are held in 16 bits.
static_assert(equal_run_table_max <= 1 << 16);

// The final orders of uniform runs met so far, kept for a whole call (they
// depend on nothing but the length).
class EqualRuns {
public:
    // Writes the 1-based rank of every entry of e[lo .. hi], all equal or (nan)
    // all NaN, as the quicksort leaves them, to rank[item]. e may be left in
    // any order.
    void rank_run(ClassEntry *e, int lo, int hi, bool nan, int *rank);
    // The same for e[lo .. hi] whose entries that are not NaN all share one
    // class, NaN among them.
    void rank_mixed_run(ClassEntry *e, int lo, int hi, int *rank);

private:
    // order[k] is the offset within the run of the entry that ends k-th.
    const std::uint16_t *order(int length, bool nan);
    // The straight insertions at the leaves of an equal run of length, as
    // leaf_count pieces; the entries between them are pivots, in their final
    // places.
    struct Leaf {
        std::uint16_t first, last;  // offsets within the run
    };
    const Leaf *leaves(int length, int &leaf_count);

    std::vector<std::uint16_t> orders_;  // every table made so far, one after another
    std::vector<int> start_[2];          // where the table of a length begins, -1 before it is made
    std::vector<Leaf> leaves_;  // the leaves of every length met so far, one length after another
    std::vector<int> leaf_start_, leaf_count_;
};

}  // namespace tovi
