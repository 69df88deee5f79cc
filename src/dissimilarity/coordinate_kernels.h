// Rows of the extension's coordinate measures with the other items in SIMD
// lanes, through the block kernels of qtovi's measures (block_kernels.h):
// each lane keeps its own entry's sums in ascending order of coordinates,
// so every entry has the bits of coordinate_measures.h whatever the width.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags; V is a GCC vector of doubles whose width that unit chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "dissimilarity/block_kernels.h"
#include "dissimilarity/coordinate_rows.h"

namespace tovi::kernels {

template <class V>
inline V absolute(V x) {
    return reinterpret_cast<V>(reinterpret_cast<Mask<V>>(x) & splat_mask<V>(0x7fffffffffffffff));
}

// The rescaling of present_manhattan and of the present squared distance.
template <class V>
inline V scaled_to_all(V sum, Mask<V> skipped, int dim) {
    const V used = used_count<V>(skipped, dim), n = splat<V>(static_cast<double>(dim));
    const V scaled = used < n ? sum / used * n : sum;
    return used == splat<V>(0.0) ? splat<V>(std::numeric_limits<double>::quiet_NaN()) : scaled;
}

// cosine_from_sums: NaN fails both comparisons and is kept.
template <class V>
inline V cosine_of_sums(V ab, V aa, V bb) {
    const V d = splat<V>(1.0) - ab / square_root(aa * bb);
    return select<V>(d < splat<V>(0.0), splat<V>(0.0), select<V>(d > splat<V>(2.0), splat<V>(2.0), d));
}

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
    static V finish(State s, int) { return cosine_of_sums<V>(s.ab, s.aa, s.bb); }
};

// The complete cosine: the rows hold minus the inner products, which the
// inner product's kernel gives (its running sum is the exact negation of
// the sum of a[k] * b[k] at every step, rounding being symmetric), and each
// item's sum of squares is the same sum whether made per pair or once.
// 1 - ab / q is then 1 + (-ab) / q, exactly.
template <class V>
void finish_cosine_rows(const double *squares, const int *items, int jn, double *out, std::size_t out_stride,
                        std::size_t stride) {
    for (int jj = 0; jj < jn; ++jj) {
        double *row = out + static_cast<std::size_t>(jj) * out_stride;
        const V aa = broadcast<V>(squares + items[jj]);
        for (std::size_t i = 0; i < stride; i += lanes<V>) {
            const V d = splat<V>(1.0) + load<V>(row + i) / square_root(aa * load<V>(squares + i));
            store(row + i,
                  select<V>(d < splat<V>(0.0), splat<V>(0.0), select<V>(d > splat<V>(2.0), splat<V>(2.0), d)));
        }
    }
}

template <class V>
void fill_coordinate_rows(CoordinateMeasure measure, const Panels &cols, const double *squares, const int *items,
                          int jn, double *out, std::size_t out_stride) {
    switch (measure) {
        case CoordinateMeasure::manhattan: return fill_rows_of<Manhattan<V>, V>(cols, items, jn, out, out_stride);
        case CoordinateMeasure::present_manhattan:
            return fill_rows_of<PresentManhattan<V>, V>(cols, items, jn, out, out_stride);
        case CoordinateMeasure::cosine:
            fill_rows_of<InnerProduct<V>, V>(cols, items, jn, out, out_stride);
            return finish_cosine_rows<V>(squares, items, jn, out, out_stride, cols.stride);
        case CoordinateMeasure::present_cosine:
            return fill_rows_of<PresentCosine<V>, V>(cols, items, jn, out, out_stride);
    }
}

}  // namespace tovi::kernels
