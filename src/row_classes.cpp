#include "row_classes.h"

#include <cstdint>
#include <limits>

namespace tovi {

namespace {
constexpr float nan_class = std::numeric_limits<float>::quiet_NaN();

// How many of values[0 .. count-1] lie below x. Counted without branches
// so that entries with different values do not stall the loop.
inline int count_below(const double *values, int count, double x) {
    int below = 0;
    for (int k = 0; k < count; ++k) below += values[k] < x;
    return below;
}
}  // namespace

RowClasses classes_from_sorted(int count, const double *row, const SortedItems &sorted, ClassWork &work) {
    ClassEntry *e = work.entries();
    int *ties_before = work.ties_before.data();
    const std::uint64_t *words = sorted.words;
    const std::uint64_t *keys = sorted.keys;
    auto same = [row, keys](int a, int b) { return keys ? keys[a] == keys[b] : row[a] == row[b]; };
    int cls = 0;
    int numbers = count;  // entries that are not NaN, which are sorted first
    for (int q = 0; q < count; ++q) {
        const int item = item_of(words[q]);
        if (q > 0 && !same(item, item_of(words[q - 1]))) ++cls;
        const bool nan = row[item] != row[item];
        if (nan && numbers == count) numbers = q;
        e[item] = ClassEntry{nan ? nan_class : static_cast<float>(cls), item};
        ties_before[q] = q - cls;
    }
    return RowClasses{numbers < count, numbers > 0 && ties_before[numbers - 1] > 0};
}

bool classes_of_few_values(int count, const double *row, ClassWork &work, RowClasses &classes) {
    double values[few_values_max];  // the distinct values met so far, ascending
    int nvalues = 0;
    bool nan = false;
    for (int q = 0; q < count; ++q) {
        const double x = row[q];
        if (x != x) {
            nan = true;
            continue;
        }
        const int below = count_below(values, nvalues, x);
        if (below < nvalues && values[below] == x) continue;
        if (nvalues == few_values_max) return false;
        for (int k = nvalues; k > below; --k) values[k] = values[k - 1];
        values[below] = x;
        ++nvalues;
    }

    ClassEntry *e = work.entries();
    int members[few_values_max] = {};
    for (int q = 0; q < count; ++q) {
        const double x = row[q];
        if (x != x) {
            e[q] = ClassEntry{nan_class, q};
            continue;
        }
        const int cls = count_below(values, nvalues, x);
        ++members[cls];
        e[q] = ClassEntry{static_cast<float>(cls), q};
    }
    bool repeats = false;
    int *ties_before = work.ties_before.data();
    for (int cls = 0, q = 0; cls < nvalues; ++cls) {
        repeats = repeats || members[cls] > 1;
        // Without NaN the class-cls entries hold the next members[cls] sorted places.
        if (!nan)
            for (const int end = q + members[cls]; q < end; ++q) ties_before[q] = q - cls;
    }
    classes = RowClasses{nan, repeats};
    return true;
}

}  // namespace tovi
