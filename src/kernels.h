// Run-time choice of the instruction set for the dissimilarity kernels and
// the score's sums. Every choice gives the same bits; the choice only changes
// how many entries are computed at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "class_sort.h"
#include "columns.h"
#include "dissimilarity.h"
#include "ranking/window_ranks.h"

namespace tovi {

enum class Isa { automatic, baseline, avx2 };

// Rows of current items j0 .. j0+jn-1 (each cols.stride entries, the padding
// included) into out + (j - j0) * out_stride. Entry i of a row is the measure
// between item j and item i, with item j's coordinates as the first operand.
// The measures with missing values need cols copied with mark_missing.
using FillRows = void (*)(Measure, const Columns &, int j0, int jn, double *out, std::size_t out_stride);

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

// The selection route's passes (ranking/window_scan.h): the scan of a row
// for its extremes, false at a NaN, and the counts of the entries below and
// equal to each of m values; count_lanes tells how many entries the count
// compares at once.
using ScanExtremes = bool (*)(int n, const double *row, ExtremeCandidates &low, ExtremeCandidates &high);
using CountBelow = void (*)(int n, const double *row, int m, const double *values, int *below, int *equal);
ScanExtremes scan_extremes_for(Isa isa);
CountBelow count_below_for(Isa isa);
int count_lanes(Isa isa);

// For tests: the set that calls use from now on (automatic: the best one).
// An unavailable set falls back to the baseline.
void force_isa(Isa isa);
Isa forced_isa();

}  // namespace tovi
