// The measure a call uses, and one dissimilarity row of the current item.
#pragma once

#include "item_rows.h"

namespace tovi {

enum class Measure {
    squared_distance,          // metric 1, complete data
    negative_inner_product,    // any other metric, complete data (rows standardised for metric 2)
    present_squared_distance,  // metric 1, missing values possible
    negative_correlation,      // any other metric, missing values possible
};

Measure choose_measure(int metric, int complete);

// Whether the item rows are standardised once before the first item.
inline bool standardizes(int metric, int complete) { return metric == 2 && complete != 0; }

// diss[i] = dissimilarity between item j and item i, for every item i, with
// item j's row as the first operand.
void fill_dissimilarities(Measure measure, const ItemRows &rows, int nitem, int j, double *diss);

}  // namespace tovi
