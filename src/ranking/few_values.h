// The classes of a row of very few distinct values, by the comparing kernels
// of the instruction set chosen (few_value_kernels.h holds them).
#pragma once

#include "common/isa.h"
#include "ranking/class_sort.h"

namespace tovi {

// The classes of a row of at most very_few_values distinct values (NaN
// aside) into entries and, without NaN, ties_before, as
// classes_of_few_values gives them (row_classes.h); false, with them left
// unspecified, for a row of more values.
inline constexpr int very_few_values = 8;
using FewValueClasses = bool (*)(int count, const double *row, ClassEntry *entries, int *ties_before,
                                 RowClasses &classes);
FewValueClasses few_value_classes_for(Isa isa);

}  // namespace tovi
