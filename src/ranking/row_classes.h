// The classes of a row's entries for the class quicksort: the class of an
// entry is the number of distinct values below it (-0.0 equals 0.0), NaN is
// kept as NaN.
#pragma once

#include "ranking/class_sort.h"
#include "ranking/few_values.h"
#include "ranking/radix_sort.h"

namespace tovi {

// Rows with at most this many distinct values (NaN aside) get their classes
// without a sort, and so do grids and low-dimensional embeddings.
inline constexpr int few_values_max = 256;
// A row that shows more distinct values than this among its first
// few_values_max / 2 entries is taken to have many, and is sorted.
inline constexpr int few_values_early = 3 * few_values_max / 8;

// The classes from the items in ascending order (count >= 1).
RowClasses classes_from_sorted(int count, const double *row, const SortedItems &sorted, ClassWork &work);

// The classes of a row of at most few_values_max distinct values: rows of at
// most very_few_values by compare (few_value_classes_for), which compares
// each entry with every value, the others by looking each entry up in a table
// of them; false, with the entries
// and ties_before left unspecified, as soon as the row shows more, or more
// than few_values_early among its first few_values_max / 2 entries.
bool classes_of_few_values(int count, const double *row, FewValueClasses compare, ClassWork &work,
                           RowClasses &classes);

}  // namespace tovi
