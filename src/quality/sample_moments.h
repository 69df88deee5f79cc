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
// over its items, shared by every thread's moments. Each item adds its row
// under its group's lock: integers, so the sums are the same in any order.
class GroupSums {
  public:
    // group_of_slot: each sampled item's group, 0 .. groups - 1.
    GroupSums(int groups, int max_k, const std::vector<int> &group_of_slot)
        : groups_(groups),
          max_k_(max_k),
          o_(static_cast<std::size_t>(groups) * static_cast<std::size_t>(max_k)),
          items_(static_cast<std::size_t>(groups)),
          locks_(std::make_unique<std::mutex[]>(static_cast<std::size_t>(groups))) {
        for (int g : group_of_slot) ++items_[static_cast<std::size_t>(g)];
    }
    // One item's o(K) = K - moved[K - 1], K = 1 .. max_k, into group g.
    void add(int g, const std::int32_t *moved) {
        const std::lock_guard<std::mutex> hold(locks_[static_cast<std::size_t>(g)]);
        long long *o = this->o(g);
        for (int k = 1; k <= max_k_; ++k) o[k - 1] += k - moved[k - 1];
    }
    int groups() const { return groups_; }
    long long items(int g) const { return items_[static_cast<std::size_t>(g)]; }
    // o(K) of group g, K = 1 .. max_k at index K - 1.
    const long long *o(int g) const { return o_.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(max_k_); }
    long long *o(int g) { return o_.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(max_k_); }

  private:
    int groups_, max_k_;
    std::vector<long long> o_, items_;
    std::unique_ptr<std::mutex[]> locks_;
};

class SampleMoments {
  public:
    // Sizes 1 .. max_k of n items; with every K (max_k = n - 2) also the
    // figures of the whole row (AUC and mean R_NX).
    SampleMoments(int nitem, int max_k);

    // One item's terms, from its rows by place as QualityWork holds them
    // (ybyx[p]: the Y place of the item at X place p, xbyy[p] the other
    // way; places 1 .. max_k read).
    void add(const int *ybyx, const int *xbyy);

    // With every K: each item's o_j(K) also into groups (shared, kept), into
    // the group that set_group names before the item's terms are added.
    void add_groups_to(GroupSums *groups) {
        groups_ = groups;
        moved_.assign(groups != nullptr ? static_cast<std::size_t>(max_k_) : 0, 0);
    }
    void set_group(int group) { group_ = group; }

    // Adds another thread's sums into these.
    void add(const SampleMoments &other);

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
    int group_ = 0;
    std::vector<std::int32_t> moved_;  // the item's moved(K), for its group
    // Per K: 1 / (H(K) / n) as the curves' norms give it, the AUC's weight
    // 1 / K over sum 1 / K, and 1 / (K (n - 1 - K)), which turns R_NX's
    // numerator into an item's R_NX(K).
    std::vector<double> inverse_norm_, weight_, rnx_scale_;
};

}  // namespace tovi
