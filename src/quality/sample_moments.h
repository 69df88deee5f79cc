// What the standard errors of curves from a sample of items need beyond
// the sums that give the curves themselves: per K, the sums over the
// sampled items of the squares of each item's own terms, and of a few
// figures of each item's whole row.
//
// Every curve is the mean over the items of one term per item (t_j(K) over
// G(K) / n, o_j(K) / K, the MRRE's sum over H(K) / n, ...), so a sample's
// curve is a sample mean and its spread follows from these squares. The
// sums are integers (exact squares of t, c and o; the others each item's
// double cut to 2^-42 as fixed_quotients.h cuts), so they add up to the
// same bits across any split of the items and any thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tovi {

// For the grouped jackknife of K_max, Q_local and Q_global: per group of
// the sampled items (item_draw.h's jackknife_groups), the sums of o_j(K)
// over its items. The SampleMoments that every thread shares adds each
// item's o_j(K) here under its own lock of the stretch of K: integers, so
// the sums are the same in any order.
class GroupSums {
  public:
    // group_of_slot: each sampled item's group, 0 .. groups - 1.
    GroupSums(int groups, int max_k, const std::vector<int> &group_of_slot)
        : groups_(groups),
          max_k_(max_k),
          o_(static_cast<std::size_t>(groups) * static_cast<std::size_t>(max_k)),
          items_(static_cast<std::size_t>(groups)) {
        for (int g : group_of_slot) ++items_[static_cast<std::size_t>(g)];
    }
    int groups() const { return groups_; }
    long long items(int g) const { return items_[static_cast<std::size_t>(g)]; }
    // o(K) of group g, K = 1 .. max_k at index K - 1.
    const long long *o(int g) const { return o_.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(max_k_); }
    long long *o(int g) { return o_.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(max_k_); }

  private:
    int groups_, max_k_;
    std::vector<long long> o_, items_;
};

// The sums over the sampled items, one set for the whole call, which every
// thread adds its items into. Per-thread copies would cost 72 bytes per K
// and thread (1 GB on 15 threads at n = 10^6); instead each stretch of
// moment_stretch sizes has a lock, and an item's terms go into one stretch
// at a time under its lock. The threads rank their rows between items, so
// they seldom meet in one stretch; integer sums, so any order gives the
// same bits.
inline constexpr int moment_stretch = 4096;

class SampleMoments {
  public:
    // Sizes 1 .. max_k of n items; with every K (max_k = n - 2) also the
    // figures of the whole row (AUC and mean R_NX).
    SampleMoments(int nitem, int max_k);

    // One item's terms, from its rows by place as QualityWork holds them
    // (ybyx[p]: the Y place of the item at X place p, xbyy[p] the other
    // way; places 1 .. max_k read). With every K and groups set, its o_j(K)
    // also into group `group`. Safe to call from several threads at once.
    void add(const int *ybyx, const int *xbyy, int group);

    // With every K: each item's o_j(K) also into groups (shared, kept).
    // Before the first item.
    void add_groups_to(GroupSums *groups) { groups_ = groups; }

    int max_k() const { return max_k_; }
    bool whole_rows() const { return whole_; }
    std::int64_t items() const { return items_; }

    // Per K (index K - 1): sums of t_j(K)^2, c_j(K)^2, o_j(K)^2 (exact), and
    // in 2^-42 units of the squares of the MRRE terms over H(K) / n (false,
    // lost).
    std::vector<__int128> tt, cc, ff, ll;
    std::vector<std::int64_t> oo;
    // With every K: the sums of item j's AUC and mean R_NX, and of their
    // squares, in 2^-42 units.
    __int128 auc = 0, auc2 = 0, mean_rnx = 0, mean_rnx2 = 0;

  private:
    int n_, max_k_;
    bool whole_;
    std::int64_t items_ = 0;
    GroupSums *groups_ = nullptr;
    // Per K: 1 / (H(K) / n) as the curves' norms give it, the AUC's weight
    // 1 / K over sum 1 / K, and 1 / (K (n - 1 - K)), which turns R_NX's
    // numerator into an item's R_NX(K).
    std::vector<double> inverse_norm_, weight_, rnx_scale_;
    // One lock per stretch of sizes, and one for the figures of whole rows
    // and the count of items.
    std::unique_ptr<std::mutex[]> stretch_locks_;
    std::mutex item_lock_;
};

}  // namespace tovi
