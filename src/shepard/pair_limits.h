// The limits of the Shepard diagram's rank correlation, read by the entry
// and by the hosts' rules (entry/host_rules.cpp, which links no stage).
#pragma once

namespace tovi {

// The pairs that Spearman's rho reads in full by default (16 bytes each),
// and the most it may read: its sums of twice the ranks stay exact in 128
// bits up to 2^30 pairs.
inline constexpr long long shepard_default_max_pairs = 50'000'000;
inline constexpr long long shepard_most_pairs = 1LL << 30;

}  // namespace tovi
