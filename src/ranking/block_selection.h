// The selection route (ranking/window_ranks.h) over the rows of a tile of
// items made a block of entries at a time, so that a thread's working set
// stays near its core and each block of the other items, read from memory
// once, serves every item of the tile: no whole row is ever held. The y rows are made first and
// scanned for their extremes; their window items are then known, and so the
// x entries whose places must be counted. The x rows are made next, each
// block scanned for the row's extremes and counted against those values
// while it is in cache; then the y rows once more, counted against the
// values of the x rows' window items (a y row costs much less to make than
// an x row, in the usual case of an embedding of few coordinates). Nothing
// else of the route changes: every item gets the bits that window_ranks
// gives it on its whole rows, or is refused as it would be (a refused item
// is ranked in full, with the same bits). The counts are exact
// (ranking/float_count_kernels.h says why).
//
// Memory per thread: one block of each row of a tile (block_entries
// doubles per row) and the counted values, against whole rows of doubles.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "common/isa.h"
#include "common/lanes.h"
#include "dissimilarity/representation.h"
#include "ranking/block_counts.h"
#include "ranking/item_worker.h"
#include "ranking/routes.h"
#include "ranking/window_ranks.h"

namespace tovi {

// Entries of every row of a tile made at a time: a tile's rows of one block
// (items_per_tile of them, in doubles) are 512 KiB, half of a core's
// second-level cache, so that they are scanned and counted there.
inline constexpr std::size_t block_entries = 1024;

class BlockSelection {
public:
    // Scratch for a call of nitem items with these windows, on the call's
    // instruction set and block size. Throws std::bad_alloc.
    BlockSelection(int nitem, WindowSizes windows, const Routes &routes);

    // Whether the pass's rows are made by blocks: where both representations
    // can make them and a thread's whole rows of a pass would not fit the
    // last-level cache (where they do, the blocks only add the y rows made
    // twice and the counted values made again), or wherever they can where
    // the call's routes set a block size.
    static bool serves(const Representation &x, const Representation &y, const Routes &routes);

    // Makes the rows of items[0 .. count) (count <= items_per_tile) block by
    // block, scanning and counting them. Then window_items(k) for each k.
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
    // A row's counted values, ascending, with their items, and the counts.
    struct Counted {
        std::vector<double> values;
        std::vector<int> items, below, equal;
        // (item, place in values), ascending by item, for the merge with
        // the window items.
        std::vector<std::pair<int, int>> by_item;
    };
    double exact_entry(const Representation &r, int item, int other);
    // The rows of one side block by block: scanned (scan) and counted (count).
    void make_rows(const Representation &r, std::vector<RowEnds> *scan, bool count);
    // Item k's values to count in representation r: the entries of `items`.
    void start_counts(const Representation &r, int k, std::vector<int> &items, Counted &c);
    bool take_counts(const Counted &c, bool x);

    int nitem_;
    std::size_t block_;             // entries per block
    WindowSizes windows_;
    WindowWork work_;
    std::unique_ptr<BlockCounts> counts_;
    int items_[items_per_tile] = {};
    int count_items_ = 0;
    std::vector<RowEnds> xends_, yends_;
    std::vector<char> taken_;        // not refused yet
    std::vector<Counted> xcounted_, ycounted_;
    std::vector<int> chosen_;        // scratch: items whose entries are counted
    std::vector<std::pair<double, int>> order_;
    std::vector<double> blocks_;     // items_per_tile rows of block_ entries
    double lane_[lane_block];
};

// One worker's choice between tiles by blocks and passes of whole rows, for
// a worker that takes the selection (the score's and the quality measures'):
// tiles while the selection takes nearly every item, whole rows for a while
// where it refuses more than rarely (data full of ties or NaN), so that
// refused items' rows are not made twice, and the blocks' memory given back
// after a run of such passes.
class TilePasses {
public:
    TilePasses(int nitem, WindowSizes windows, const Routes &routes)
        : nitem_(nitem), windows_(windows), routes_(routes) {}

    // The worker's ItemWorker::pass_items.
    int pass_items(const Representation &x, const Representation &y) const {
        return BlockSelection::serves(x, y, routes_) ? items_per_tile : items_per_pass;
    }
    // Whether the next pass goes by blocks.
    bool by_blocks(const Representation &x, const Representation &y) const {
        return !whole_rows_ && BlockSelection::serves(x, y, routes_);
    }
    // The blocks, made at the first pass that takes them. Throws std::bad_alloc.
    BlockSelection &blocks();
    // After a pass of count items: by blocks or on whole rows, with the
    // items the selection refused.
    void passed(bool by_blocks, int count, int refused);
    // Item's whole rows alone (a refused item of a tile), into rows that
    // stay the caller's until the next call. Throws std::bad_alloc.
    void rows_alone(const Representation &x, const Representation &y, int item, double *&xrow, double *&yrow);

private:
    int nitem_;
    WindowSizes windows_;
    Routes routes_;
    std::unique_ptr<BlockSelection> blocks_;
    bool whole_rows_ = false;          // the next pass makes whole rows
    int whole_passes_ = 0;             // passes in a row on whole rows
    std::vector<double> xone_, yone_;  // one refused item's whole rows
};

}  // namespace tovi
