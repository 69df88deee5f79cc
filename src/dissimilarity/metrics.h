// The table of metrics: every dissimilarity that coordinates can be
// measured by, one row each, with all that the module and its hosts need to
// know of it. Each metric serves every route alike (whole rows, the
// selection, the selection by blocks), through its lane kernels, which every
// instruction set compiles from the same steps. docs/development.md lists
// the steps to add a metric.
//
// A row holds:
//   code      its TOVI_* code (tovi_ext.h);
//   name      the name hosts take (tovi_metric_code, tovi_metric_name);
//   complete  its lane kernel on complete data, and
//   prepare   what that kernel needs made once per item before the first
//             row (standardised rows, or the sums of squares it finishes
//             with);
//   missing   its lane kernel where -1e20 marks a missing coordinate:
//             always pairwise, over the coordinates present in both items;
//   hosts_take_missing
//             whether hosts offer the metric with missing values;
//   scalar, scalar_missing
//             its definitions, one entry at a time, which its kernels
//             reproduce bit for bit and the test reference calls. Null for
//             qtovi's measures, which qtovi defines term by term and the
//             literal transcription in tests/reference writes out.
// Each kernel's finishing step (a sum as it is, scaled to all coordinates,
// a quotient clipped, a correlation rounded) is the finish of its steps.
#pragma once

#include <cstring>

#include "dissimilarity/chebyshev.h"
#include "dissimilarity/cosine.h"
#include "dissimilarity/manhattan.h"
#include "dissimilarity/measure_steps.h"
#include "tovi_ext.h"

namespace tovi {

// The lane kernels, each one step type (with_steps below).
enum class Measure : int {
    squared_distance,          // qtovi's metric 1, complete data
    negative_inner_product,    // qtovi's other metrics, complete data (rows standardised for metric 2)
    present_squared_distance,  // qtovi's metric 1, missing values possible
    negative_correlation,      // qtovi's other metrics, missing values possible
    manhattan,
    present_manhattan,
    cosine,
    present_cosine,
    chebyshev,
    present_chebyshev,
};

enum class Prepare { none, standardize, squares };

using ScalarMeasure = double (*)(const double *a, const double *b, int n);

struct Metric {
    int code;
    const char *name;
    Measure complete;
    Prepare prepare;
    Measure missing;
    bool hosts_take_missing;
    ScalarMeasure scalar, scalar_missing;
};

// In the order hosts offer the names, the default first.
inline constexpr Metric metric_table[] = {
    // Ranked by its square, whose ranks are exactly its own (a square root
    // can only merge two neighbouring values into a tie, never reorder
    // them): its rows are the squared distance's.
    {TOVI_EUCLIDEAN, "euclidean", Measure::squared_distance, Prepare::none, Measure::present_squared_distance, true,
     nullptr, nullptr},
    {TOVI_SQEUCLIDEAN, "sqeuclidean", Measure::squared_distance, Prepare::none, Measure::present_squared_distance, true,
     nullptr, nullptr},
    // -d x Pearson's r as the inner product of standardised rows; with
    // missing values Pearson's r itself, over the shared coordinates.
    {TOVI_CORRELATION, "correlation", Measure::negative_inner_product, Prepare::standardize,
     Measure::negative_correlation, true, nullptr, nullptr},
    // With missing values qtovi takes every metric but 1 as the correlation:
    // the module keeps that, and hosts refuse it rather than change metric.
    {TOVI_INNER, "inner", Measure::negative_inner_product, Prepare::none, Measure::negative_correlation, false, nullptr,
     nullptr},
    {TOVI_COSINE, "cosine", Measure::cosine, Prepare::squares, Measure::present_cosine, true, cosine_distance,
     present_cosine_distance},
    {TOVI_MANHATTAN, "manhattan", Measure::manhattan, Prepare::none, Measure::present_manhattan, true, manhattan,
     present_manhattan},
    {TOVI_CHEBYSHEV, "chebyshev", Measure::chebyshev, Prepare::none, Measure::present_chebyshev, true, chebyshev,
     present_chebyshev},
};

// The row of a code, or null for a code not known.
inline const Metric *find_metric(int code) {
    for (const Metric &m : metric_table)
        if (m.code == code) return &m;
    return nullptr;
}

// The row of a host's name, or null for a name not known.
inline const Metric *find_metric(const char *name) {
    if (name == nullptr) return nullptr;
    for (const Metric &m : metric_table)
        if (std::strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

// qtovi's metric codes: 1 the squared distance, 2 the correlation, any
// other the inner product.
inline const Metric &qtovi_metric(int metric) {
    return *find_metric(metric == 1 ? TOVI_SQEUCLIDEAN : metric == 2 ? TOVI_CORRELATION : TOVI_INNER);
}

// The kernel of a call (complete 0: -1e20 marks a missing coordinate), and
// what it needs made once per item before the first row.
inline Measure measure_of(const Metric &metric, int complete) { return complete != 0 ? metric.complete : metric.missing; }
inline bool standardizes(const Metric &metric, int complete) {
    return complete != 0 && metric.prepare == Prepare::standardize;
}
inline bool sums_squares(const Metric &metric, int complete) {
    return complete != 0 && metric.prepare == Prepare::squares;
}

// The scalar definition that a kernel reproduces; null for qtovi's.
inline ScalarMeasure scalar_definition(Measure measure) {
    for (const Metric &m : metric_table) {
        if (m.complete == measure && m.scalar != nullptr) return m.scalar;
        if (m.missing == measure && m.scalar_missing != nullptr) return m.scalar_missing;
    }
    return nullptr;
}

namespace kernels {

// f(step) with the step of the measure, for vectors V.
template <class V, class F>
void with_steps(Measure measure, F &&f) {
    switch (measure) {
        case Measure::squared_distance: return f(SquaredDistance<V>{});
        case Measure::negative_inner_product: return f(InnerProduct<V>{});
        case Measure::present_squared_distance: return f(PresentSquaredDistance<V>{});
        case Measure::negative_correlation: return f(Correlation<V>{});
        case Measure::manhattan: return f(Manhattan<V>{});
        case Measure::present_manhattan: return f(PresentManhattan<V>{});
        case Measure::cosine: return f(Cosine<V>{});
        case Measure::present_cosine: return f(PresentCosine<V>{});
        case Measure::chebyshev: return f(Chebyshev<V>{});
        case Measure::present_chebyshev: return f(PresentChebyshev<V>{});
    }
}

}  // namespace kernels

}  // namespace tovi
