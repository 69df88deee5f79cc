#include "dissimilarity.h"

#include "complete_measures.h"
#include "missing_measures.h"

namespace tovi {

Measure choose_measure(int metric, int complete) {
    if (complete != 0) return metric == 1 ? Measure::squared_distance : Measure::negative_inner_product;
    return metric == 1 ? Measure::present_squared_distance : Measure::negative_correlation;
}

void fill_dissimilarities(Measure measure, const ItemRows &rows, int nitem, int j, double *diss) {
    const double *current = rows.row(j);
    for (int i = 0; i < nitem; ++i) {
        const double *other = rows.row(i);
        double entry = 0.0;
        switch (measure) {
            case Measure::squared_distance: add_squared_distance(current, other, rows.dim, entry); break;
            case Measure::negative_inner_product: subtract_inner_product(current, other, rows.dim, entry); break;
            case Measure::present_squared_distance: add_present_squared_distance(current, other, rows.dim, entry); break;
            case Measure::negative_correlation: entry = -static_cast<double>(pairwise_corr(current, other, rows.dim)); break;
        }
        diss[i] = entry;
    }
}

}  // namespace tovi
