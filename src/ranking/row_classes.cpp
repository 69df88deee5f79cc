#include "ranking/row_classes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "ranking/few_values.h"

namespace tovi {

namespace {
constexpr float nan_class = std::numeric_limits<float>::quiet_NaN();

}  // namespace

RowClasses classes_from_sorted(int count, const double *row, const SortedItems &sorted, ClassWork &work) {
    ClassEntry *e = work.entries();
    int *ties_before = work.ties_before.data();
    const std::uint64_t *words = sorted.words;
    // NaN come last; the entries before them are numbers.
    int numbers = count;
    if (sorted.nan)
        while (numbers > 0 && row[item_of(words[numbers - 1])] != row[item_of(words[numbers - 1])]) --numbers;
    for (int q = numbers; q < count; ++q) {
        const int item = item_of(words[q]);
        e[item] = ClassEntry{nan_class, item};
    }
    // Each entry is compared with the one before, held over from the last
    // step, and the class counted on without a branch.
    auto number_classes = [&](auto value) {
        int cls = 0;
        auto before = value(item_of(words[0]));
        for (int q = 0; q < numbers; ++q) {
            const int item = item_of(words[q]);
            const auto x = value(item);
            cls += x != before;
            before = x;
            e[item] = ClassEntry{static_cast<float>(cls), item};
            ties_before[q] = q - cls;
        }
    };
    if (numbers > 0) {
        if (const std::uint64_t *keys = sorted.keys)
            number_classes([keys](int item) { return keys[item]; });
        else
            number_classes([row](int item) { return row[item]; });
    }
    return RowClasses{numbers < count, numbers > 0 && ties_before[numbers - 1] > 0};
}

namespace {
// The table has four times as many slots as values, so that most entries find
// their value in the first slot looked at.
constexpr int slot_bits = 11;
constexpr int slots = 1 << slot_bits;
static_assert(slots >= 4 * (few_values_max + 1));
// Keys are bit patterns: adding 0.0 turns -0.0 into 0.0, which it equals, and
// every NaN takes one key. A NaN pattern that no entry can produce marks a
// free slot.
constexpr std::uint64_t nan_key = 0x7ff8000000000000u, free_key = 0x7ff8000000000001u;

inline std::uint64_t value_key(double x) { return x != x ? nan_key : std::bit_cast<std::uint64_t>(x + 0.0); }
}  // namespace

bool classes_of_few_values(int count, const double *row, FewValueClasses compare, ClassWork &work,
                           RowClasses &classes) {
    if (compare(count, row, work.entries(), work.ties_before.data(), classes)) return true;
    if (work.value_keys.empty()) {
        work.value_keys.assign(slots, free_key);
        // Four counts per slot, so that runs of one value do not wait on one counter.
        work.value_members.assign(4 * slots, 0);
    }
    std::uint64_t *key = work.value_keys.data();
    int *members = work.value_members.data();
    int used[few_values_max + 1];  // the slots taken, NaN's among them
    int nused = 0, numbers = 0;    // numbers: the distinct values that are not NaN
    int *slot_of = work.ties_before.data();  // until the ties are counted
    bool many = false;
    for (int q = 0; q < count; ++q) {
        const std::uint64_t bits = value_key(row[q]);
        unsigned slot = static_cast<unsigned>((bits * 0x9e3779b97f4a7c15u) >> (64 - slot_bits));
        while (key[slot] != bits && key[slot] != free_key) slot = (slot + 1) & (slots - 1);
        if (key[slot] == free_key) {
            if (bits != nan_key) {
                ++numbers;
                many = numbers > few_values_max || (q < few_values_max / 2 && numbers > few_values_early);
                if (many) break;
            }
            key[slot] = bits;
            used[nused++] = static_cast<int>(slot);
        }
        slot_of[q] = static_cast<int>(slot);
        ++members[4 * slot + (q & 3)];
    }
    auto clear_table = [&] {
        for (int k = 0; k < nused; ++k) {
            key[used[k]] = free_key;
            for (int m = 0; m < 4; ++m) members[4 * used[k] + m] = 0;
        }
    };
    if (many) {
        clear_table();
        return false;
    }

    // Classes in the order of the values.
    struct Value {
        double x;
        int slot;
        int size;
    };
    Value values[few_values_max];
    int nvalues = 0;
    float class_of[slots];
    bool nan = false;
    for (int k = 0; k < nused; ++k) {
        const int slot = used[k];
        if (key[slot] == nan_key) {
            nan = true;
            class_of[slot] = nan_class;
            continue;
        }
        const int *m = members + 4 * slot;
        values[nvalues++] = Value{std::bit_cast<double>(key[slot]), slot, m[0] + m[1] + m[2] + m[3]};
    }
    clear_table();
    std::sort(values, values + nvalues, [](const Value &a, const Value &b) { return a.x < b.x; });
    for (int cls = 0; cls < nvalues; ++cls) class_of[values[cls].slot] = static_cast<float>(cls);

    ClassEntry *e = work.entries();
    for (int q = 0; q < count; ++q) e[q] = ClassEntry{class_of[slot_of[q]], q};
    bool repeats = false;
    int *ties_before = work.ties_before.data();
    for (int cls = 0, q = 0; cls < nvalues; ++cls) {
        repeats = repeats || values[cls].size > 1;
        // Without NaN the class-cls entries hold the next size sorted places.
        if (!nan)
            for (const int end = q + values[cls].size; q < end; ++q) ties_before[q] = q - cls;
    }
    classes = RowClasses{nan, repeats};
    return true;
}

}  // namespace tovi
