// rank_values, step for step, on compact entries: each entry's class (the
// rank of its distinct value, NaN kept as NaN) and its item number. Every
// comparison comes out as on the doubles, so the sort makes the same moves
// and leaves the items in the same order.
#pragma once

namespace tovi {

// Classes are held as floats, exact up to 2^24; longer tied rows use
// rank_values itself.
inline constexpr int class_max_count = 1 << 24;

struct ClassEntry {
    float value;  // the class of the entry, or NaN
    int item;
};

// Sorts e (count entries, at most class_max_count) exactly as rank_values
// sorts the row the classes were taken from.
void class_quicksort(ClassEntry *e, int count);

}  // namespace tovi
