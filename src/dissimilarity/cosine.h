// The cosine distance: its definition and its lane kernels.
//
// 1 - ab / sqrt(aa * bb), from the sums of a[k] * b[k], a[k] * a[k] and
// b[k] * b[k], clipped to [0, 2] as scipy and scikit-learn clip it (rounding
// can carry the cosine of nearly parallel rows past 1); NaN stays NaN. A row
// of zeros gives 0 / 0, NaN. The item's own entry is exactly 0 whenever aa
// is finite, non-zero and its square does not overflow.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "dissimilarity/measure_steps.h"
#include "input/missing.h"
#include "input/panels.h"

namespace tovi {

inline double cosine_from_sums(double ab, double aa, double bb) {
    const double d = 1.0 - ab / std::sqrt(aa * bb);
    return d < 0.0 ? 0.0 : d > 2.0 ? 2.0 : d;
}

inline double cosine_distance(const double *a, const double *b, int n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < n; ++k) {
        ab = ab + a[k] * b[k];
        aa = aa + a[k] * a[k];
        bb = bb + b[k] * b[k];
    }
    return cosine_from_sums(ab, aa, bb);
}

// The cosine over the positions present in both rows. The cosine does not
// change when both rows are scaled, so there is nothing to scale up: the
// angle between the shared parts is the estimate. No shared position gives
// NaN.
inline double present_cosine_distance(const double *a, const double *b, int n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < n; ++k) {
        if (is_missing(a[k]) || is_missing(b[k])) continue;
        ab = ab + a[k] * b[k];
        aa = aa + a[k] * a[k];
        bb = bb + b[k] * b[k];
    }
    return cosine_from_sums(ab, aa, bb);
}

// Each item's sum of squares over its coordinates in ascending order, as
// the complete cosine finishes with them: stride entries, the padding's 0.
// Each item's sum is the same whether made per pair or once.
inline std::vector<double> sums_of_squares(const Panels &cols) {
    std::vector<double> squares(cols.stride, 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(cols.nitem); ++i) {
        const double *item = cols.at(i);
        double sum = 0.0;
        for (int c = 0; c < cols.dim; ++c) sum = sum + item[c * lane_block] * item[c * lane_block];
        squares[i] = sum;
    }
    return squares;
}

namespace kernels {

// cosine_from_sums: NaN fails both comparisons and is kept.
template <class V>
inline V clipped_cosine(V d) {
    return select<V>(d < splat<V>(0.0), splat<V>(0.0), select<V>(d > splat<V>(2.0), splat<V>(2.0), d));
}

// Complete data: the inner product's running sum, which is the exact
// negation of the sum of a[k] * b[k] at every step (rounding is
// symmetric), finished with both items' sums of squares (sums_of_squares):
// 1 - ab / q is then 1 + (-ab) / q, exactly.
template <class V>
struct Cosine {
    static constexpr bool masked = false;
    static constexpr int group = 4;
    static constexpr int vectors = 2;
    struct State {
        V sum;
    };
    static State start() { return {V{}}; }
    static State add(State s, V a, V b, Mask<V>, bool) { return {s.sum - b * a}; }
    // aa: the current item's sum of squares in every lane; bb: the other
    // items'.
    static V finish(State s, int, V aa, V bb) { return clipped_cosine(splat<V>(1.0) + s.sum / square_root(aa * bb)); }
};

template <class V>
struct PresentCosine {
    static constexpr bool masked = true;
    static constexpr int group = 2;
    static constexpr int vectors = 1;
    struct State {
        V ab, aa, bb;
    };
    static State start() { return {V{}, V{}, V{}}; }
    static State add(State s, V a, V b, Mask<V> m, bool) {
        s.ab = select<V>(m, s.ab, s.ab + a * b);
        s.aa = select<V>(m, s.aa, s.aa + a * a);
        s.bb = select<V>(m, s.bb, s.bb + b * b);
        return s;
    }
    static V finish(State s, int) {
        return clipped_cosine(splat<V>(1.0) - s.ab / square_root(s.aa * s.bb));
    }
};

}  // namespace kernels

}  // namespace tovi
