// The Chebyshev (maximum) distance: its definition and its lane kernels.
//
// A NaN coordinate makes the entry NaN, as it makes the sums of the other
// metrics NaN: a maximum that skipped it would rank the pair by the other
// coordinates as if the NaN one agreed. Every NaN entry is the one quiet
// NaN, so that the bits do not depend on which operand's NaN a subtraction
// passes on (the two forms of a difference, and the instruction sets, pass
// on different ones).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "dissimilarity/measure_steps.h"
#include "input/missing.h"

namespace tovi {

// The largest |a[k] - b[k]|; 0 with no coordinates.
inline double chebyshev(const double *a, const double *b, int n) {
    double largest = 0.0;
    for (int k = 0; k < n; ++k) {
        const double d = std::fabs(a[k] - b[k]);
        if (std::isnan(d)) return std::numeric_limits<double>::quiet_NaN();
        if (d > largest) largest = d;
    }
    return largest;
}

// With missing coordinates: the largest over the positions present in both,
// as it is (a maximum has no count to scale up by); NaN with none shared.
inline double present_chebyshev(const double *a, const double *b, int n) {
    double largest = 0.0;
    int used = 0;
    for (int k = 0; k < n; ++k) {
        if (is_missing(a[k]) || is_missing(b[k])) continue;
        const double d = std::fabs(a[k] - b[k]);
        if (std::isnan(d)) return std::numeric_limits<double>::quiet_NaN();
        if (d > largest) largest = d;
        ++used;
    }
    return used == 0 ? std::numeric_limits<double>::quiet_NaN() : largest;
}

namespace kernels {

// The larger of two magnitudes (|d|: the sign bit clear, NaN included) by
// their bits as integers, which order the numbers as their values do and put
// every NaN above them all: a NaN is kept from either side, with no test of
// its own, and the result is one exact answer whatever the order of the
// coordinates or the width. Floating-point maxima differ here: the x86
// instructions return their second operand when either is NaN, std::max its
// first.
template <class V>
inline V larger_magnitude(V x, V y) {
    const Mask<V> xi = reinterpret_cast<Mask<V>>(x), yi = reinterpret_cast<Mask<V>>(y);
    return reinterpret_cast<V>(xi > yi ? xi : yi);
}

template <class V>
inline V quiet_nan_for_nan(V x) {
    return select<V>(x != x, splat<V>(std::numeric_limits<double>::quiet_NaN()), x);
}

template <class V>
struct Chebyshev {
    static constexpr bool masked = false;
    static constexpr int group = 4;
    static constexpr int vectors = 2;
    struct State {
        V largest;
    };
    static State start() { return {V{}}; }
    static State add(State s, V a, V b, Mask<V>, bool on_multipliers) {
        return {larger_magnitude(s.largest, absolute(difference(a, b, on_multipliers)))};
    }
    static V finish(State s, int) { return quiet_nan_for_nan(s.largest); }
};

template <class V>
struct PresentChebyshev {
    static constexpr bool masked = true;
    static constexpr int group = 2;
    static constexpr int vectors = 2;
    struct State {
        V largest;
        Mask<V> skipped;
    };
    static State start() { return {V{}, Mask<V>{}}; }
    static State add(State s, V a, V b, Mask<V> m, bool on_multipliers) {
        s.largest = select<V>(m, s.largest, larger_magnitude(s.largest, absolute(difference(a, b, on_multipliers))));
        s.skipped = s.skipped - m;
        return s;
    }
    static V finish(State s, int dim) {
        const V none = splat<V>(std::numeric_limits<double>::quiet_NaN());
        return used_count<V>(s.skipped, dim) == splat<V>(0.0) ? none : quiet_nan_for_nan(s.largest);
    }
};

}  // namespace kernels

}  // namespace tovi
