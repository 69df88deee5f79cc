/*
 * Picks the measure by two tests; an unknown metric code is treated as not 1, without an error.
 */
#include "dissimilarity/measure.h"

namespace tovi {

Measure choose_measure(int metric, int complete) {
    if (complete != 0) return metric == 1 ? Measure::squared_distance : Measure::negative_inner_product;
    return metric == 1 ? Measure::present_squared_distance : Measure::negative_correlation;
}

}  // namespace tovi
