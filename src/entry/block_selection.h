// The selection route (ranking/window_ranks.h) over the rows of a pass made
// a block of entries at a time, so that a thread's working set stays near
// its core: each block of the pass's rows is scanned for the rows' extremes
// while it is in cache, and only the entries rounded to single precision
// are kept for the counting that follows. Nothing else of the route
// changes, and every item gets the bits that window_ranks gives it on its
// whole rows, or is refused as it would be or more often (a refused item is
// ranked in full, with the same bits).
//
// Why the floats count exactly. Rounding to single precision is monotone:
// an entry whose float is below a value's float is below the value, one
// whose float is above is above. Only the entries that share the value's
// float are undecided; each of them is made once more as a double (one
// lane block of its row: an entry's bits do not depend on the others made
// with it) and compared as it is. The value itself is the double of its
// entry, made the same way.
//
// Memory per thread: the floats of items_per_pass rows of each
// representation and one block of their doubles (block_entries per row),
// against whole rows of doubles.
#pragma once

#include <cstddef>
#include <vector>

#include "entry/item_loop.h"
#include "input/panels.h"
#include "input/representation.h"
#include "ranking/window_ranks.h"
#include "simd/isa.h"

namespace tovi {

// Entries of every row of a pass made at a time: eight rows of each of two
// representations in doubles are 256 KiB, a quarter of a core's second-level
// cache.
inline constexpr std::size_t block_entries = 2048;

// For tests: the entries per block of the selections made from now on (a
// multiple of lane_block), so that small rows have many block edges, taken
// by blocks however short (0: block_entries, where serves says), and with
// stream set, float rows written past the caches however short.
void force_block_entries(std::size_t entries, bool stream = false);

// The count of the entries of a float row below and equal to each of m
// floats, with the stretches where equal ones lie (entry/float_count_kernels.h).
using CountFloats = void (*)(int n, const float *row, int m, const float *values, int *below, int *equal, int *noted,
                             int *stretches);
CountFloats count_floats_for(Isa isa);
// The n entries of a row of doubles rounded to single precision.
// With stream set, written past the caches where out allows it.
using RoundToFloats = void (*)(int n, const double *row, float *out, bool stream);
RoundToFloats round_to_floats_for(Isa isa);

class BlockSelection {
public:
    // Scratch for a call of nitem items with these windows; the instruction
    // set forced when it is made is the one it uses. Throws std::bad_alloc.
    BlockSelection(int nitem, WindowSizes windows);

    // Whether the pass's rows are made by blocks: where both representations
    // can make them and the whole rows of the passes of threads threads
    // would not fit the last-level cache (where they do, the blocks only add
    // the rounding and the counted values made again), or where a test
    // forces it.
    static bool serves(const Representation &x, const Representation &y, int threads);

    // Makes the rows of items[0 .. count) (count <= items_per_pass) block by
    // block, scanning and keeping them. Then window_items(k) for each k.
    void scan_pass(const Representation &x, const Representation &y, const int *items, int count);

    // Item k of the pass: true with its window items and both their ranks in
    // work().items (ascending by item), as window_ranks gives them; false
    // when the route refuses it.
    bool window_items(int k);
    const WindowWork &work() const { return work_; }

private:
    struct RowEnds {
        ExtremeCandidates low, high;
    };
    double exact_entry(const Representation &r, int item, int other);
    bool count_ranks(const Representation &r, int item, const float *row, bool x);
    void count_by_search(const float *row, int m);
    bool settle(const Representation &r, int item, const float *row, int k);

    int nitem_;
    std::size_t stride_;
    std::size_t block_;             // entries per block
    WindowSizes windows_;
    WindowWork work_;
    CountFloats count_;
    RoundToFloats round_;
    const Representation *x_ = nullptr, *y_ = nullptr;
    int items_[items_per_pass] = {};
    int count_items_ = 0;
    std::vector<RowEnds> xends_, yends_;
    std::vector<char> scanned_;      // no NaN in either row
    bool stream_;                            // the float rows are written past the caches
    // items_per_pass rows of stride entries, from aligned(); each entry is
    // written by scan_pass before it is read, and the pages are first
    // touched by the thread that writes them.
    std::vector<float, Uninitialized<float>> xfloats_, yfloats_;
    std::vector<double> blocks_;             // items_per_pass rows of block_ entries
    std::vector<double> exact_;              // the counted values as doubles
    std::vector<float> rounded_;             // and as floats
    std::vector<std::pair<float, int>> sorted_;
    std::vector<int> placed_;
    std::vector<int> noted_, stretches_;     // where the entries that share a value's float lie
    double lane_[lane_block];
};

}  // namespace tovi
