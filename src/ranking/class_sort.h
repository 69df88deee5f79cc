// rank_values, step for step, on compact entries: each entry's class (the
// rank of its distinct value, NaN kept as NaN) and its item number. Every
// comparison comes out as on the doubles, so the sort makes the same moves
// and leaves the items in the same order. Sub-ranges whose order is known
// without the moves are ranked directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ranking/equal_runs.h"

namespace tovi {

// Classes are held as floats, exact up to 2^24; longer tied rows use
// rank_values itself.
inline constexpr int class_max_count = 1 << 24;
static_assert(class_max_count <= 1 << std::numeric_limits<float>::digits);

struct ClassEntry {
    float value;  // the class of the entry, or NaN
    int item;
};
// The partition's scans and the few-valued rows' kernels read and write
// entries as pairs of 32-bit lanes, the class in the even one.
static_assert(sizeof(ClassEntry) == 2 * sizeof(float) && offsetof(ClassEntry, value) == 0 &&
              sizeof(int) == sizeof(float));

// How far past the last entry of a sub-range the partition's scans read:
// they load four entries at a time from any entry of it.
inline constexpr int class_scan_overreach = 3;

// The straight insertion of rank_values on classes: an entry moves past
// every one that is not at most it, so equal entries keep their order, a NaN
// moves past all of them and every entry moves past a NaN.
inline void insertion_sort(ClassEntry *e, int lo, int hi) {
    for (int m = lo + 1; m <= hi; ++m) {
        const ClassEntry v = e[m];
        int q = m - 1;
        for (; q >= lo && !(e[q].value <= v.value); --q) e[q + 1] = e[q];
        e[q + 1] = v;
    }
}

// Scratch for one row, reused for every row of a call.
class ClassWork {
public:
    explicit ClassWork(int count);
    // count entries, filled in item order, with room on either side for the
    // partition's reads past the end.
    ClassEntry *entries() { return padded_.data() + padding; }
    // For a row without NaN: ties_before[q] counts the q' in 1 .. q at which
    // the q'-th smallest entry equals the one before, so the q-th smallest is
    // of class q - ties_before[q].
    std::vector<int> ties_before;
    EqualRuns runs;
    // The table of values of classes_of_few_values (row_classes.h), made on
    // first use and left empty after each row.
    std::vector<std::uint64_t> value_keys;
    std::vector<int> value_members;

private:
    static constexpr int padding = 4;
    static_assert(padding >= class_scan_overreach);
    std::vector<ClassEntry> padded_;
};

// What the classes of a row are like.
struct RowClasses {
    bool nan;      // some entry is NaN (ties_before is then not filled)
    bool repeats;  // two entries that are not NaN share a class
};

// Writes the 1-based rank of every item, as rank_values gives it, from the
// classes in work.entries() (count entries, at most class_max_count) and, for a
// row without NaN, work.ties_before. The entries are left in any order.
void class_ranks(int count, ClassWork &work, RowClasses row, int *rank);

}  // namespace tovi
