// The Chebyshev (maximum) distance: its definition and its lane kernels.
//
// A NaN coordinate makes the entry NaN, as it makes the sums of the other
// metrics NaN: a maximum that skipped it would rank the pair by the other
// coordinates as if the NaN one agreed. Every NaN entry is the one quiet
// NaN, so that the bits do not depend on which operand's NaN a subtraction
// passes on (the two forms of a difference, and the instruction sets, pass
// on different ones). Comparisons drop NaN (std::max keeps its first
// operand, the x86 maximum instructions their second), so the kernels take
// care to keep it (LargestMagnitude).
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

// Per lane a > b ? a : b, as the x86 maximum instruction computes it: b
// where either is NaN.
template <class V>
inline V larger_or_second(V a, V b) {
#if TOVI_SSE2
    if constexpr (lanes<V> == 2)
        return reinterpret_cast<V>(_mm_max_pd(reinterpret_cast<__m128d>(a), reinterpret_cast<__m128d>(b)));
#endif
    V y;
    for (int l = 0; l < lanes<V>; ++l) y[l] = a[l] > b[l] ? a[l] : b[l];
    return y;
}

// The running maximum of the magnitudes |a - b| (never negative, never
// -0.0), which must keep a NaN from either side. Four and eight lanes
// compare the bits as integers, which order the magnitudes as their values
// do and put every NaN above them all (one instruction with AVX-512, two
// with AVX2). SSE2 has no 64-bit integer comparison, nor a blend (a select
// there goes lane by lane), so two lanes take the maximum as the x86
// instruction does, which keeps the running maximum where the magnitude is
// NaN, and note the NaN apart. The forms keep different NaNs; entry() makes
// every NaN the one quiet NaN.
template <class V>
struct LargestMagnitude {
    V largest;
    Mask<V> nan;  // two lanes only
    void add(V magnitude) {
        if constexpr (lanes<V> == 2) {
            largest = larger_or_second(magnitude, largest);
            nan = nan | (magnitude != magnitude);
        } else {
            const Mask<V> m = reinterpret_cast<Mask<V>>(magnitude), l = reinterpret_cast<Mask<V>>(largest);
            largest = reinterpret_cast<V>(m > l ? m : l);
        }
    }
    V entry() const {
        return select<V>(nan | (largest != largest), splat<V>(std::numeric_limits<double>::quiet_NaN()), largest);
    }
};

template <class V>
struct Chebyshev {
    static constexpr bool masked = false;
    static constexpr int group = 4;
    static constexpr int vectors = 2;
    using State = LargestMagnitude<V>;
    static State start() { return {V{}, Mask<V>{}}; }
    static State add(State s, V a, V b, Mask<V>, bool on_multipliers) {
        s.add(absolute(difference(a, b, on_multipliers)));
        return s;
    }
    static V finish(State s, int) { return s.entry(); }
};

// A missing coordinate's magnitude is made +0.0 (by clearing its bits),
// which cannot raise the maximum or be NaN.
template <class V>
struct PresentChebyshev {
    static constexpr bool masked = true;
    static constexpr int group = 2;
    static constexpr int vectors = 2;
    struct State {
        LargestMagnitude<V> m;
        Mask<V> skipped;
    };
    static State start() { return {{V{}, Mask<V>{}}, Mask<V>{}}; }
    static State add(State s, V a, V b, Mask<V> m, bool on_multipliers) {
        const Mask<V> magnitude = reinterpret_cast<Mask<V>>(absolute(difference(a, b, on_multipliers)));
        s.m.add(reinterpret_cast<V>(magnitude & ~m));
        s.skipped = s.skipped - m;
        return s;
    }
    static V finish(State s, int dim) {
        const V none = splat<V>(std::numeric_limits<double>::quiet_NaN());
        return used_count<V>(s.skipped, dim) == splat<V>(0.0) ? none : s.m.entry();
    }
};

}  // namespace kernels

}  // namespace tovi
