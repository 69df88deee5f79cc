// A simple random sample of m of n items from a seed, the same in every
// host, thread count and machine: each item gets a key, SplitMix64's output
// function of the seed and the item's place (the keyed hash that the
// Shepard diagram's pair sample uses, written out here too, as quality/
// and shepard/ are siblings), and the m items with the smallest keys are
// the sample, ties of keys broken by the place. Every set of m items is as
// likely as any other (to the hash's quality), which is what the standard
// errors of a sample's curves assume; the items come back in ascending
// order. O(n) keys and one partial selection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace tovi {

inline std::uint64_t item_key(std::uint64_t seed, std::uint64_t place) {
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (place + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// m items of n (0 <= m <= n), ascending. Throws std::bad_alloc.
inline std::vector<int> draw_items(int n, int m, std::uint64_t seed) {
    std::vector<std::pair<std::uint64_t, int>> keyed(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keyed[static_cast<std::size_t>(i)] = {item_key(seed, static_cast<std::uint64_t>(i)), i};
    // Pairs compare by key, then by place: a total order, so the m smallest
    // are one set whatever the selection's own order of work.
    std::nth_element(keyed.begin(), keyed.begin() + m, keyed.end());
    std::vector<int> items(static_cast<std::size_t>(m));
    for (int r = 0; r < m; ++r) items[static_cast<std::size_t>(r)] = keyed[static_cast<std::size_t>(r)].second;
    std::sort(items.begin(), items.end());
    return items;
}

// The groups of a grouped jackknife over a sample's items (at most
// `groups` of them, as equal as can be): the items ordered by their keys
// under a seed of the groups' own, then dealt out in turn, so that each
// group is a random part of the sample whatever the order of the rows.
// group[r] is the group of items[r]. Throws std::bad_alloc.
inline constexpr std::uint64_t jackknife_seed = 0x6a09e667f3bcc909ULL;
inline std::vector<int> jackknife_groups(const int *items, int count, int groups) {
    // (key, item, slot): the order of the keys, ties by item, never by slot.
    std::vector<std::tuple<std::uint64_t, int, int>> keyed(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        const int item = items ? items[r] : r;
        keyed[static_cast<std::size_t>(r)] = {item_key(jackknife_seed, static_cast<std::uint64_t>(item)), item, r};
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> group(static_cast<std::size_t>(count));
    for (int at = 0; at < count; ++at) group[static_cast<std::size_t>(std::get<2>(keyed[static_cast<std::size_t>(at)]))] = at % groups;
    return group;
}

}  // namespace tovi
