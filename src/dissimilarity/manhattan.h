// The Manhattan (city-block) distance: its definition and its lane kernels.
#pragma once

#include <cmath>
#include <limits>

#include "dissimilarity/measure_steps.h"
#include "input/missing.h"

namespace tovi {

// The sum of |a[k] - b[k]|.
inline double manhattan(const double *a, const double *b, int n) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum = sum + std::fabs(a[k] - b[k]);
    return sum;
}

// With missing coordinates: the sum over the c positions present in both,
// scaled up to all n as the squared distance is: left as it is when c == n,
// (sum / c) * n when 0 < c < n, NaN when c == 0.
inline double present_manhattan(const double *a, const double *b, int n) {
    double sum = 0.0;
    int used = 0;
    for (int k = 0; k < n; ++k) {
        if (is_missing(a[k]) || is_missing(b[k])) continue;
        sum = sum + std::fabs(a[k] - b[k]);
        ++used;
    }
    if (used == 0) return std::numeric_limits<double>::quiet_NaN();
    if (used == n) return sum;
    return sum / static_cast<double>(used) * static_cast<double>(n);
}

namespace kernels {

template <class V>
struct Manhattan {
    static constexpr bool masked = false;
    static constexpr int group = 4;
    static constexpr int vectors = 2;
    struct State {
        V sum;
    };
    static State start() { return {V{}}; }
    static State add(State s, V a, V b, Mask<V>, bool on_multipliers) {
        return {s.sum + absolute(difference(a, b, on_multipliers))};
    }
    static V finish(State s, int) { return s.sum; }
};

template <class V>
struct PresentManhattan {
    static constexpr bool masked = true;
    static constexpr int group = 2;
    static constexpr int vectors = 2;
    struct State {
        V sum;
        Mask<V> skipped;
    };
    static State start() { return {V{}, Mask<V>{}}; }
    static State add(State s, V a, V b, Mask<V> m, bool on_multipliers) {
        s.sum = select<V>(m, s.sum, s.sum + absolute(difference(a, b, on_multipliers)));
        s.skipped = s.skipped - m;
        return s;
    }
    static V finish(State s, int dim) { return scaled_to_all<V>(s.sum, s.skipped, dim); }
};

}  // namespace kernels

}  // namespace tovi
