// The measure a call uses.
#pragma once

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

}  // namespace tovi
