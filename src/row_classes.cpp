#include "row_classes.h"

#include <bit>
#include <cstdint>
#include <limits>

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

bool classes_of_few_values(int count, const double *row, ClassWork &work, RowClasses &classes) {
    // The distinct values met so far, in a small open-addressed table keyed by
    // bit pattern: adding 0.0 turns -0.0 into 0.0, which it equals, and every
    // NaN takes one key. A NaN pattern that no entry can produce marks a free
    // slot. Most entries find their value in the first slot looked at, so the
    // one branch per entry is well predicted.
    constexpr int slot_bits = 6;
    constexpr int slots = 1 << slot_bits;
    constexpr std::uint64_t nan_key = 0x7ff8000000000000u, free_key = 0x7ff8000000000001u;
    std::uint64_t key[slots];
    for (std::uint64_t &k : key) k = free_key;
    int members[4][slots] = {};  // four counts each, so that runs of one value do not wait on one counter
    int numbers = 0;             // distinct values that are not NaN
    int *slot_of = work.ties_before.data();  // until the ties are counted
    for (int q = 0; q < count; ++q) {
        const double x = row[q];
        const std::uint64_t bits = x != x ? nan_key : std::bit_cast<std::uint64_t>(x + 0.0);
        unsigned slot = static_cast<unsigned>((bits * 0x9e3779b97f4a7c15u) >> (64 - slot_bits));
        while (key[slot] != bits && key[slot] != free_key) slot = (slot + 1) & (slots - 1);
        if (key[slot] == free_key) {
            if (bits != nan_key && numbers++ == few_values_max) return false;
            key[slot] = bits;
        }
        slot_of[q] = static_cast<int>(slot);
        ++members[q & 3][slot];
    }

    // Classes in the order of the values.
    double values[few_values_max];
    int value_slot[few_values_max];
    int nvalues = 0;
    float class_of[slots];
    bool nan = false;
    for (int slot = 0; slot < slots; ++slot) {
        if (key[slot] == free_key) continue;
        if (key[slot] == nan_key) {
            nan = true;
            class_of[slot] = nan_class;
            continue;
        }
        const double x = std::bit_cast<double>(key[slot]);
        int k = nvalues++;
        for (; k > 0 && values[k - 1] > x; --k) {
            values[k] = values[k - 1];
            value_slot[k] = value_slot[k - 1];
        }
        values[k] = x;
        value_slot[k] = slot;
    }
    for (int cls = 0; cls < nvalues; ++cls) class_of[value_slot[cls]] = static_cast<float>(cls);

    ClassEntry *e = work.entries();
    for (int q = 0; q < count; ++q) e[q] = ClassEntry{class_of[slot_of[q]], q};
    bool repeats = false;
    int *ties_before = work.ties_before.data();
    for (int cls = 0, q = 0; cls < nvalues; ++cls) {
        const int slot = value_slot[cls];
        const int size = members[0][slot] + members[1][slot] + members[2][slot] + members[3][slot];
        repeats = repeats || size > 1;
        // Without NaN the class-cls entries hold the next size sorted places.
        if (!nan)
            for (const int end = q + size; q < end; ++q) ties_before[q] = q - cls;
    }
    classes = RowClasses{nan, repeats};
    return true;
}

}  // namespace tovi
