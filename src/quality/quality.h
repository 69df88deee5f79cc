// The quality measures over the ranking that qtovi uses: trustworthiness,
// continuity, Q_NX, R_NX, LCMC and the mean relative rank errors for every
// neighbourhood size K at once, and per item at a few requested sizes.
//
// In: each item's two rank vectors (permutations of 1 .. n, as rank_row
// gives them). Out: exact 64-bit integer sums per K over the items seen,
// which add up across any split of the items, and per-item values; the
// measures themselves are one division of those integers at the end.
//
// An item's own entry is left out of its row: the place of item m in item
// j's row is its rank with the gap left by j's own rank closed, that is
// rank[m] - (rank[m] > rank[j]). With ties a duplicate of j may rank before
// j itself; it then keeps place 1 among the other n - 1 items.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quality/relative_rank_errors.h"
#include "ranking/window_ranks.h"
#include "tovi_ext.h"

namespace tovi {

class SampleMoments;

// The largest n whose sums stay exact in 64 bits: sum_i t_i(K) is at most
// G(K) / 2 <= n^3 / 6, G(K) <= n^3 / 3, the places summed over a set
// difference (of at most min(K, n - 1 - K) items, each below n) add up to
// at most n^3 / 2 over the items, and the R_NX and LCMC numerators
// (n - 1) * sum_i o_i(K) and K^2 * n are below n^3; at n = 2 000 000 the
// largest is 8e18 < 2^63.
inline constexpr int quality_max_items = 2000000;

// The measures per item and requested size, in this order.
enum QualityMeasure { quality_trust = 0, quality_cont = 1, quality_qnx = 2, quality_rank_error = 3, quality_tied = 4 };
inline constexpr int quality_measures = TOVI_QUALITY_PER_ITEM;

// The totals per K (index K, 1 .. max_k) of the steps of the items seen,
// kept by one thread's QualityWork or shared by every thread of a call
// (QualityWork::share_totals): per-thread totals cost 56 bytes per K and
// thread, 840 MB on 15 threads at n = 10^6. Shared, the threads add their
// steps into them a stretch of K at a time under that stretch's lock, once
// every few hundred items each; integers, so any order gives the same bits.
class QualityTotals {
  public:
    explicit QualityTotals(int max_k);
    // Sizes per lock of a stretch.
    static constexpr int stretch = 1 << 16;
    int max_k() const { return max_k_; }
    // The sums into sums as QualityWork::add_sums_to leaves them.
    void add_sums_to(long long *sums) const;

    std::vector<std::int64_t> t, c, m;
    std::vector<__int128> false_terms, lost_terms;
    std::int64_t items = 0;
    std::unique_ptr<std::mutex[]> locks;  // one per stretch, then one for items

  private:
    int max_k_;
};

// One thread's running sums over the items it has seen. Sizes 1 .. max_k
// (1 <= max_k <= n - 2); requested sizes k[0 .. nk-1] each in 1 .. n - 2.
class QualityWork {
  public:
    // isa: the instruction set of the relative rank errors' terms (the
    // same bits on every set).
    QualityWork(int nitem, int max_k, const int *k, int nk, Isa isa = Isa::automatic);

    // Adds item j's terms to the sums. With out non-null, writes the item's
    // values for every requested size: measure m at size k[q] goes to
    // out[(m * nk + q) * stride].
    void add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride);

    // The largest size the terms read: max_k, or a requested size past it.
    int reach() const { return wanted_.empty() ? max_k_ : std::max(max_k_, wanted_.back().k); }

    // The same from item j's window items alone (ranking/window_ranks.h),
    // when j holds rank 1 in both rows: items (ascending by item) must hold
    // every item at ranks 2 .. reach() + 2 of either row, with both ranks.
    // The terms read the places 1 .. reach() + 1 only, each rank less one.
    void add_window_items(int j, const std::vector<WindowItem> &items, double *out, std::size_t stride);

    // Adds sum_i t_i(K), sum_i c_i(K) and sum_i o_i(K) over the items seen
    // into sums[K-1], sums[max_k + K-1] and sums[2 * max_k + K-1], and the
    // relative rank errors' sums into columns 3 .. 6 (quality_sum_false_whole
    // ...). Once only: the work is spent then. Not with shared totals.
    void add_sums_to(long long *sums);

    // From here on (before the first item), the totals in shared, kept,
    // in place of the work's own; finish() once after the last item adds
    // the items' remaining steps, and shared->add_sums_to the sums, once
    // for every thread.
    void share_totals(QualityTotals *shared);
    void finish() { flush(true); }

    // From here on, every item's terms also into moments (a sample's
    // standard errors, quality/sample_moments.h; shared by the threads);
    // NULL stops it. set_moment_group names the jackknife group of the
    // items that follow.
    void gather_moments(SampleMoments *moments) { moments_ = moments; }
    void set_moment_group(int group) { moment_group_ = group; }

  private:
    double near_score(int k, int xown, int yown) const;
    void add_terms(int xown, int yown, double *out, std::size_t stride);
    void flush(bool last = false);

    struct Wanted {
        int k, q;
        bool operator<(const Wanted &o) const { return k < o.k || (k == o.k && q < o.q); }
    };
    int n_, max_k_, nk_;
    std::vector<Wanted> wanted_;  // the requested sizes, ascending
    // The current row by place: the other representation's place of the
    // item at each place (1 .. n - 1).
    std::vector<int> ybyx_, xbyy_;
    // Per K, the steps (from K - 1 to K) of the place sums over N_Y \ N_X
    // and N_X \ N_Y and of the number of items in either: of the last few
    // items in 32 bits, of all before them in own_ or the shared totals_.
    std::vector<std::int32_t> step_t_, step_c_, step_m_;
    std::unique_ptr<QualityTotals> own_;  // made at the first flush, unless shared
    QualityTotals *totals_ = nullptr;     // shared, when not null
    std::int64_t pending_items_ = 0;  // not yet in the totals' items
    int pending_ = 0;
    RelativeRankErrorSteps errors_;
    SampleMoments *moments_ = nullptr;
    int moment_group_ = 0;
};

// The columns of the sums: t, c, o, then the relative rank errors' whole
// and 2^-42 parts (relative_rank_errors.h).
enum QualitySum {
    quality_sum_t = 0,
    quality_sum_c = 1,
    quality_sum_o = 2,
    quality_sum_false_whole = 3,
    quality_sum_false_fraction = 4,
    quality_sum_lost_whole = 5,
    quality_sum_lost_fraction = 6
};

// G(K): n K (2n - 3K - 1) for 2K < n, else n (n - K) (n - K - 1).
std::int64_t quality_norm(int nitem, int k);

// The curves from the sums of every item (sums as add_sums_to leaves
// them): curves[(K-1) + m * max_k] for m = 0 trustworthiness, 1 continuity,
// 2 Q_NX, 3 R_NX, 4 LCMC, 5 the false and 6 the lost relative rank errors.
// Returns the AUC of R_NX over log K when max_k is n - 2, else NaN.
double quality_curves(int nitem, int max_k, const long long *sums, double *curves);

// The same from the sums of `rows` of the nitem items (a sample of them):
// each curve is the mean over those items of the item's own term, as the
// curves of every item are the mean over all n. With rows = nitem, the
// bits of quality_curves.
double quality_curves_over(int nitem, std::int64_t rows, int max_k, const long long *sums, double *curves);

}  // namespace tovi
