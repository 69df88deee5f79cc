// Dissimilarity rows of a few current items at once, with the other items in
// SIMD lanes. Lane l of a vector holds entry i+l, and each lane accumulates
// its own entry over the coordinates in ascending order, term by term, with
// every sum, difference and product rounded on its own: per entry this is
// the scalar measure's arithmetic exactly, whatever the vector width.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags; V is a GCC vector of doubles whose width that unit chooses.
#pragma once

#include <cassert>
#include <cstddef>

#include "common/vector_ops.h"
#include "dissimilarity/measure.h"
#include "dissimilarity/measure_steps.h"
#include "input/panels.h"

namespace tovi::kernels {

// Two vectors of items per step, so that enough independent sums are in
// flight to hide the latency of the additions; one where a vector fills a
// lane block (eight doubles), since a step stays within one block.
template <class V>
inline constexpr int step_vectors = lane_block / lanes<V> >= 2 ? 2 : 1;
template <class V>
inline constexpr int step = step_vectors<V> * lanes<V>;

// The vectors of other items per tile, and the current items, for a
// measure P: P's own where they fit in a lane block; with wider vectors,
// fewer per tile and as many more current items, so that as many sums are
// in flight.
template <class P, class V>
inline constexpr int tile_vectors = P::vectors * lanes<V> <= lane_block ? P::vectors : lane_block / lanes<V>;
template <class P, class V>
inline constexpr int tile_group = P::group * P::vectors / tile_vectors<P, V>;

// J current items against H vectors of other items from i, over more than
// small_dim coordinates. Each coordinate of the other items is loaded once for
// the J current items, each current coordinate is broadcast from memory once
// for the H vectors.
template <class P, class V, int J, int H>
void tile(const Panels &panels, const int *items, double *out, std::size_t out_stride, std::size_t i,
          std::size_t first) {
    using State = typename P::State;
    constexpr std::size_t nj = J, nh = H;  // array bounds
    State s[nj][nh];
    for (int jj = 0; jj < J; ++jj)
        for (int h = 0; h < H; ++h) s[jj][h] = P::start();
    const double *other = panels.at(i);
    const double *current[nj];
    for (int jj = 0; jj < J; ++jj) current[jj] = panels.at(static_cast<std::size_t>(items[jj]));
    const std::int8_t *other_missing = nullptr;
    const std::int8_t *current_missing[nj] = {};
    if constexpr (P::masked) {
        other_missing = panels.missing_at(i);
        for (int jj = 0; jj < J; ++jj) current_missing[jj] = panels.missing_at(static_cast<std::size_t>(items[jj]));
    }
    // Only called with more than small_dim coordinates: a loop that runs at
    // least once lets the compiler keep the states in registers throughout.
    const int dim = panels.dim;
    int c = 0;
    do {
        const std::size_t at = static_cast<std::size_t>(c) * lane_block;
        V o[nh];
        Mask<V> mo[nh] = {};
        for (int h = 0; h < H; ++h) {
            o[h] = load<V>(other + at + h * lanes<V>);
            if constexpr (P::masked) mo[h] = load_mask<V>(other_missing + at + h * lanes<V>);
        }
        for (int jj = 0; jj < J; ++jj) {
            const V a = broadcast<V>(current[jj] + at);
            Mask<V> ma{};
            if constexpr (P::masked) ma = splat_mark<V>(current_missing[jj] + at);
            // Every other state subtracts on the multiply pipes (the loops
            // unroll, so each state's choice is fixed in the code).
            for (int h = 0; h < H; ++h) s[jj][h] = P::add(s[jj][h], a, o[h], mo[h] | ma, (jj + h) % 2 == 1);
        }
    } while (++c < dim);
    for (int jj = 0; jj < J; ++jj)
        for (int h = 0; h < H; ++h) store(out + static_cast<std::size_t>(jj) * out_stride + (i - first) + h * lanes<V>,
                  P::finish(s[jj][h], dim));
}

// For D coordinates, D small: the step of other items is held in registers
// while every current item passes by, so that a current item costs its D
// broadcasts, its terms and two stores, and no set-up of its own.
template <class P, class V, int D>
void small_dim_rows(const Panels &panels, const int *items, int jn, double *out, std::size_t out_stride,
                    std::size_t first, std::size_t last) {
    constexpr std::size_t held = D > 0 ? D : 1;
    // Copied out of panels: the stores to out could otherwise alias them and
    // force a reload per current item.
    const double *const values = panels.values.data();
    const std::int8_t *const marks = panels.missing.data();
    const auto offset = [](std::size_t i) { return (i / lane_block) * lane_block * D + i % lane_block; };
    constexpr int H = step_vectors<V>;
    constexpr std::size_t nh = H;  // array bounds
    for (std::size_t i = first; i < last; i += step<V>) {
        V o[held][nh];
        Mask<V> mo[held][nh] = {};
        for (int c = 0; c < D; ++c)
            for (int h = 0; h < H; ++h) {
                const std::size_t at = offset(i) + static_cast<std::size_t>(c * lane_block + h * lanes<V>);
                o[c][h] = load<V>(values + at);
                if constexpr (P::masked) mo[c][h] = load_mask<V>(marks + at);
            }
        double *row = out + (i - first);
        for (int jj = 0; jj < jn; ++jj, row += out_stride) {
            typename P::State s[nh];
            for (int h = 0; h < H; ++h) s[h] = P::start();
            const std::size_t current = offset(static_cast<std::size_t>(items[jj]));
            for (int c = 0; c < D; ++c) {
                const V a = broadcast<V>(values + current + c * lane_block);
                Mask<V> ma{};
                if constexpr (P::masked) ma = splat_mark<V>(marks + current + c * lane_block);
                for (int h = 0; h < H; ++h) s[h] = P::add(s[h], a, o[c][h], mo[c][h] | ma, false);
            }
            for (int h = 0; h < H; ++h) store(row + h * lanes<V>, P::finish(s[h], D));
        }
    }
}

// Up to this many coordinates a representation takes small_dim_rows.
inline constexpr int small_dim = 4;

// Entries first .. last-1 of each row (both multiples of lane_block, or last
// the stride), entry i of row r at out + r * out_stride + (i - first): a
// block of a row has the bits of the same entries of the whole row, since
// each entry is computed on its own.
template <class P, class V>
void fill_rows_of(const Panels &panels, const int *items, int jn, double *out, std::size_t out_stride,
                  std::size_t first = 0, std::size_t last = static_cast<std::size_t>(-1)) {
    assert(!P::masked || panels.missing.size() == panels.values.size());
    if (last > panels.stride) last = panels.stride;
    assert(first % lane_block == 0 && (last % lane_block == 0 || last == panels.stride));
    switch (panels.dim) {
        case 0: return small_dim_rows<P, V, 0>(panels, items, jn, out, out_stride, first, last);
        case 1: return small_dim_rows<P, V, 1>(panels, items, jn, out, out_stride, first, last);
        case 2: return small_dim_rows<P, V, 2>(panels, items, jn, out, out_stride, first, last);
        case 3: return small_dim_rows<P, V, 3>(panels, items, jn, out, out_stride, first, last);
        case 4: return small_dim_rows<P, V, 4>(panels, items, jn, out, out_stride, first, last);
        default: break;
    }
    static_assert(small_dim == 4);
    constexpr int group = tile_group<P, V>, H = tile_vectors<P, V>;
    static_assert(lane_block % (H * lanes<V>) == 0);
    for (std::size_t i = first; i < last; i += H * lanes<V>) {
        int done = 0;
        for (; done + group <= jn; done += group)
            tile<P, V, group, H>(panels, items + done, out + static_cast<std::size_t>(done) * out_stride, out_stride, i,
                                 first);
        // The rest in halves of a group while they fill one: a lone item's
        // sums wait on each other's additions.
        if constexpr (group >= 4)
            if (done + group / 2 <= jn) {
                tile<P, V, group / 2, H>(panels, items + done, out + static_cast<std::size_t>(done) * out_stride,
                                         out_stride, i, first);
                done += group / 2;
            }
        if constexpr (group >= 8)
            if (done + group / 4 <= jn) {
                tile<P, V, group / 4, H>(panels, items + done, out + static_cast<std::size_t>(done) * out_stride,
                                         out_stride, i, first);
                done += group / 4;
            }
        for (; done < jn; ++done)
            tile<P, V, 1, H>(panels, items + done, out + static_cast<std::size_t>(done) * out_stride, out_stride, i, first);
    }
}

// The rows of items[0] .. items[jn-1], entries first .. last-1 of each (as
// fill_rows_of), row r into out + r * out_stride.
// One step of other items at a time serves every current item before the
// next is read, so that each comes from memory once per call of this
// function and from the first-level cache after that.
template <class V>
void fill_rows(Measure measure, const Panels &panels, const int *items, int jn, double *out, std::size_t out_stride,
               std::size_t first, std::size_t last) {
    static_assert(lane_block % step<V> == 0);
    switch (measure) {
        case Measure::squared_distance:
            return fill_rows_of<SquaredDistance<V>, V>(panels, items, jn, out, out_stride, first, last);
        case Measure::negative_inner_product:
            return fill_rows_of<InnerProduct<V>, V>(panels, items, jn, out, out_stride, first, last);
        case Measure::present_squared_distance:
            return fill_rows_of<PresentSquaredDistance<V>, V>(panels, items, jn, out, out_stride, first, last);
        case Measure::negative_correlation:
            return fill_rows_of<Correlation<V>, V>(panels, items, jn, out, out_stride, first, last);
    }
}

}  // namespace tovi::kernels
