// The one size that the stages share for their lanes: the rows' padding,
// the panels' blocks of items and the block edges of a row made a block at
// a time are all multiples of it.
#pragma once

namespace tovi {

// Items per lane block: two vectors of four doubles (AVX2) or four of two;
// one vector of eight (AVX-512).
inline constexpr int lane_block = 8;

}  // namespace tovi
