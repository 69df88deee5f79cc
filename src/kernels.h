// Run-time choice of the instruction set for the dissimilarity kernels and
// the score's sums. Every choice gives the same bits; the choice only changes
// how many entries are computed at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "class_sort.h"
#include "columns.h"
#include "dissimilarity.h"

namespace tovi {

enum class Isa { automatic, baseline, avx2 };

// The rows of current items items[0] .. items[jn-1] (each cols.stride
// entries, the padding included), row r into out + r * out_stride. Entry i of
// the row of item j is the measure between item j and item i, with item j's
// coordinates as the first operand. Each entry is computed on its own, so a
// row's bits do not depend on which other items share the pass or on their
// order: a list of any items serves a subset as well as a run. The measures
// with missing values need cols copied with mark_missing.
using FillRows = void (*)(Measure, const Columns &, const int *items, int jn, double *out, std::size_t out_stride);

// Whether this build holds the set and this processor runs it.
bool isa_available(Isa isa);
// The kernels for the set: automatic takes the best available one.
FillRows fill_rows_for(Isa isa);

// The score's integer sums for window_group fractions at once: for each k,
// the sum of |xrank[i] - yrank[i]| over the items that nbhd (1, 2 or 3)
// selects with the bounds near_last[k] and far_first[k], and their number.
// For at most 2^16 items.
inline constexpr int window_group = 4;
using WindowSums = void (*)(int nbhd, int nitem, const int *near_last, const int *far_first, const int *xrank,
                            const int *yrank, std::int64_t *sum, int *selected);
WindowSums window_sums_for(Isa isa);

// The classes of a row of at most very_few_values distinct values (NaN
// aside) into entries and, without NaN, ties_before, as
// classes_of_few_values gives them (row_classes.h); false, with them left
// unspecified, for a row of more values.
inline constexpr int very_few_values = 8;
using FewValueClasses = bool (*)(int count, const double *row, ClassEntry *entries, int *ties_before,
                                 RowClasses &classes);
FewValueClasses few_value_classes_for(Isa isa);

// For tests: the set that calls use from now on (automatic: the best one).
// An unavailable set falls back to the baseline.
void force_isa(Isa isa);
Isa forced_isa();

}  // namespace tovi
