// Which pairs the rank correlation reads when there are more pairs than it
// may hold: each pair i < j by itself, with the same chance for every pair,
// decided by a keyed hash of the seed and the pair's place in the order of
// R's dist and scipy's pdist. The hash is written out here, so that every
// host, thread count and machine draws the same pairs for a seed.
#pragma once

#include <cstdint>

namespace tovi {

// The place of pair i < j of n items in the condensed order.
inline std::uint64_t pair_place(std::uint64_t i, std::uint64_t j, std::uint64_t n) {
    return i * n - i * (i + 1) / 2 + (j - i - 1);
}

// SplitMix64's output function of seed and place: 64 well-mixed bits.
inline std::uint64_t pair_hash(std::uint64_t seed, std::uint64_t place) {
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (place + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A pair is drawn when the top 53 bits of its hash, read as a uniform
// integer below 2^53, fall below this threshold: floor(wanted * 2^53 /
// pairs), so that each pair is drawn with probability wanted / pairs (to
// 2^-53) and about `wanted` pairs are drawn. wanted < pairs.
inline std::uint64_t draw_threshold(std::uint64_t wanted, std::uint64_t pairs) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(wanted) << 53) / pairs);
}

inline bool pair_drawn(std::uint64_t seed, std::uint64_t place, std::uint64_t threshold) {
    return (pair_hash(seed, place) >> 11) < threshold;
}

}  // namespace tovi
