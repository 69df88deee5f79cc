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
#include <vector>

namespace tovi {

class SampleMoments {
  public:
    // Sizes 1 .. max_k of n items; with every K (max_k = n - 2) also the
    // figures of the whole row (AUC, mean R_NX, Q_local and Q_global).
    SampleMoments(int nitem, int max_k);

    // One item's terms, from its rows by place as QualityWork holds them
    // (ybyx[p]: the Y place of the item at X place p, xbyy[p] the other
    // way; places 1 .. max_k read).
    void add(const int *ybyx, const int *xbyy);

    // Adds another thread's sums into these.
    void add(const SampleMoments &other);

    int max_k() const { return max_k_; }
    bool whole_rows() const { return whole_; }
    std::int64_t items() const { return items_; }

    // Per K (index K - 1): sums of t_j(K)^2, c_j(K)^2, o_j(K)^2 (exact), and
    // in 2^-42 units of the squares of the MRRE terms over H(K) / n (false,
    // lost) and of Q_local_j(K) and Q_global_j(K), item j's mean Q_NX over
    // 1 .. K and over K + 1 .. n - 1 (with every K only).
    std::vector<__int128> tt, cc, ff, ll;
    std::vector<std::int64_t> oo;
    std::vector<__int128> local, global;
    // With every K: the sums of item j's AUC and mean R_NX, and of their
    // squares, in 2^-42 units.
    __int128 auc = 0, auc2 = 0, mean_rnx = 0, mean_rnx2 = 0;

  private:
    int n_, max_k_;
    bool whole_;
    std::int64_t items_ = 0;
    // Per K: 1 / (H(K) / n) as the curves' norms give it, 1 / K, and the
    // AUC's weight 1 / K over sum 1 / K.
    std::vector<double> inverse_norm_, inverse_k_, weight_;
};

}  // namespace tovi
