// The classes of a row's entries for the class quicksort: the class of an
// entry is the number of distinct values below it (-0.0 equals 0.0), NaN is
// kept as NaN.
#pragma once

#include "class_sort.h"
#include "radix_sort.h"

namespace tovi {

// Rows with at most this many distinct values (NaN aside) get their classes
// without a sort.
inline constexpr int few_values_max = 16;

// The classes from the items in ascending order (count >= 1).
RowClasses classes_from_sorted(int count, const double *row, const SortedItems &sorted, ClassWork &work);

// The classes of a row of at most few_values_max distinct values, found by
// comparing each entry with those values; false, with work left unspecified,
// as soon as the row shows more.
bool classes_of_few_values(int count, const double *row, ClassWork &work, RowClasses &classes);

}  // namespace tovi
