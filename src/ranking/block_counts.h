// The counts of the selection by blocks (ranking/block_selection.h): for each
// row of a pass, the entries below and equal to a few values, made block by
// block while the block's doubles are in cache, exactly (on the doubles).
// One version per instruction set (ranking/float_count_kernels.h, compiled
// by ranking/isa_kernels.cpp), chosen when the selection is made.
#pragma once

#include <memory>

#include "common/isa.h"

namespace tovi {

class BlockCounts {
public:
    virtual ~BlockCounts();
    // Row k (0 .. rows-1) counts m values: values[0 .. m) ascending, no NaN,
    // values[q] the entry of item items[q] in the row (with the bits the
    // blocks give it). below and equal hold m + 1 ints each and are the
    // counts' until finish(k); values and items are read until then too.
    virtual void start(int k, int m, const double *values, const int *items, int *below, int *equal) = 0;
    // Entries first .. first+len-1 of row k: block[i] is the entry of item
    // first + i. Every entry of the row once, in any order of blocks.
    virtual void count(int k, int len, const double *block, int first) = 0;
    // below[q] and equal[q]: the row's entries below and equal to values[q]
    // (IEEE order, -0.0 == 0.0).
    virtual void finish(int k) = 0;
};

// A new BlockCounts for rows of a pass, blocks of any length, in one set's
// version (ranking/isa_kernels.cpp). Throws std::bad_alloc.
using NewBlockCounts = BlockCounts *(*)(int rows);
NewBlockCounts new_block_counts_for(Isa isa);

// For rows of a pass, blocks of any length; the set's version, or the
// baseline's. Throws std::bad_alloc.
std::unique_ptr<BlockCounts> block_counts_for(Isa isa, int rows);

}  // namespace tovi
