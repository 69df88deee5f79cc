// The integer sums of the score: for a group of fractions, the sum and the
// number of |a - b| over the items that each fraction's windows select, in
// one pass over the items with W items side by side in 32-bit lanes. Integer
// arithmetic only, so every width gives the same sums.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags.
#pragma once

#include <cstdint>
#include <limits>

#include "common/vector_ops.h"
#include "ranking/window_bounds.h"
#include "score/window_sums.h"

namespace tovi::kernels {

// W ints side by side; a comparison gives -1 in the lanes where it holds.
template <int W>
struct WindowLanes;

template <>
struct WindowLanes<4> {
    typedef std::int32_t Ints __attribute__((vector_size(16)));
    typedef std::uint32_t Sums __attribute__((vector_size(16)));
};

template <>
struct WindowLanes<8> {
    typedef std::int32_t Ints __attribute__((vector_size(32)));
    typedef std::uint32_t Sums __attribute__((vector_size(32)));
};

template <>
struct WindowLanes<16> {
    typedef std::int32_t Ints __attribute__((vector_size(64)));
    typedef std::uint32_t Sums __attribute__((vector_size(64)));
};

template <class Ints>
inline Ints splat_ints(int x) {
    Ints v;
    for (int l = 0; l < static_cast<int>(sizeof v / sizeof x); ++l) v[l] = x;
    return v;
}

// An item is near when its key is at most the window's limit (the near
// window's rule in lanes, ranking/window_bounds.h) and far when its larger
// rank reaches the window's first: two comparisons per fraction, whatever
// the bounds' wrapping made of them. With at most 2^16 items no lane's sum
// reaches 2^32.
template <int W, int nbhd>
void window_sums(int nitem, const int *near_last, const int *far_first, const int *xrank, const int *yrank,
                 std::int64_t *sum, int *selected) {
    using Ints = typename WindowLanes<W>::Ints;
    using Sums = typename WindowLanes<W>::Sums;
    constexpr int group = window_group;
    Sums s[group] = {}, m[group] = {};
    Ints last[group], first[group];
    for (int k = 0; k < group; ++k) {
        last[k] = splat_ints<Ints>(near_window_limit(near_last[k], nitem));
        first[k] = splat_ints<Ints>(far_first[k]);
    }
    const Ints one = splat_ints<Ints>(1), never = splat_ints<Ints>(std::numeric_limits<int>::max());
    const int whole = nitem - nitem % W;
    for (int i = 0; i < whole; i += W) {
        const Ints a = load<Ints>(xrank + i), b = load<Ints>(yrank + i);
        // Ranks lie in 1 .. nitem, so the difference cannot overflow.
        const Ints diff = a > b ? a - b : b - a;
        const Ints larger = a > b ? a : b;
        const Ints key = near_window_key(a, b, one, never);
        for (int k = 0; k < group; ++k) {
            const Ints near = key <= last[k];
            const Ints far = larger >= first[k];
            const Ints chosen = nbhd == 1 ? near : nbhd == 2 ? far : (near | far);
            s[k] += reinterpret_cast<Sums>(chosen & diff);
            m[k] -= reinterpret_cast<Sums>(chosen);
        }
    }
    for (int k = 0; k < group; ++k) {
        std::uint64_t total = 0, count = 0;
        for (int l = 0; l < W; ++l) {
            total += s[k][l];
            count += m[k][l];
        }
        for (int r = whole; r < nitem; ++r) {
            const int a = xrank[r];
            const int b = yrank[r];
            const bool a_near = in_near_window(a, near_last[k]), b_near = in_near_window(b, near_last[k]);
            const bool near = a_near | b_near;
            const bool far = (a >= far_first[k]) | (b >= far_first[k]);
            if (nbhd == 1 ? near : nbhd == 2 ? far : (near | far)) {
                total += static_cast<std::uint32_t>(a > b ? a - b : b - a);
                ++count;
            }
        }
        sum[k] = static_cast<std::int64_t>(total);
        selected[k] = static_cast<int>(count);
    }
}

// nbhd 1, 2 or 3.
template <int W>
void window_sums_any(int nbhd, int nitem, const int *near_last, const int *far_first, const int *xrank,
                     const int *yrank, std::int64_t *sum, int *selected) {
    if (nbhd == 1) window_sums<W, 1>(nitem, near_last, far_first, xrank, yrank, sum, selected);
    if (nbhd == 2) window_sums<W, 2>(nitem, near_last, far_first, xrank, yrank, sum, selected);
    if (nbhd == 3) window_sums<W, 3>(nitem, near_last, far_first, xrank, yrank, sum, selected);
}

}  // namespace tovi::kernels
