// The ways one call may take to its ranks. Every choice gives the same bits:
// they differ only in speed. The exported entries always take the defaults
// (every choice automatic); the internal drivers take a Routes value, so
// that tests and benchmarks run a call on a route or instruction set of
// their choice while the module itself keeps no state. A call reads it once,
// when it makes its scratch and workers, never per row.
#pragma once

#include <cstddef>

#include "common/isa.h"

namespace tovi {

// How rows are ranked in full (ranking/row_ranker.h).
enum class RankRoute {
    automatic,       // radix sort, classes where there are ties or NaN
    quicksort_only,  // rank_values on the doubles, every row
    classes_always,  // the class quicksort even for rows without ties
};

// Whether an item's rows go through the selection (ranking/window_ranks.h).
enum class WindowRoute {
    automatic,  // where windows_are_small
    never,      // every row is ranked in full
    always,     // wherever a window is asked for and fits the row
};

struct Routes {
    // The instruction set of every stage's vector code (automatic: the
    // widest the processor runs; one it lacks falls back to the baseline).
    Isa isa = Isa::automatic;
    RankRoute rank = RankRoute::automatic;
    WindowRoute window = WindowRoute::automatic;
    // Entries per block of the selection by blocks (a multiple of
    // lane_block), taken by blocks however short the rows, so that small
    // rows have many block edges; 0: block_entries, where
    // BlockSelection::serves says.
    std::size_t entries_per_block = 0;
};

}  // namespace tovi
