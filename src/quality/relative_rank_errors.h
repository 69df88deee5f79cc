// The mean relative rank errors of the neighbourhoods, for every size K:
// with r_X, r_Y an item's places among the other n - 1 items,
//
//   false(K) = sum_i sum_{j in N_Y^K(i)} |r_X - r_Y| / r_X  / H(K)
//   lost(K)  = sum_i sum_{j in N_X^K(i)} |r_X - r_Y| / r_Y  / H(K)
//
// with H(K) = n sum_{k=1..K} |n - 2k + 1| / k: 0 when every neighbourhood
// keeps its order. The neighbours that the embedding puts near are weighed
// by their places in the reference (false), those that the reference has
// near by their places in the embedding (lost).
//
// Going from K - 1 to K adds one term per item to each: the item at place
// K in Y (false) and the one at place K in X (lost). Each term is a
// quotient of two places, taken as a fixed-point number (fixed_quotients.h),
// so that the sums add up exactly across any split of the items. The error:
// the n K terms of a sum are each cut by less than 2^-42, and K / (H(K) / n)
// is at most 0.6 (at n = 5, K = 3) and falls as n grows (checked for every
// n up to 400 and at 1000, 5000 and 20 000), so a curve is within
// 0.6 2^-42 (1.4e-13) plus a few units of rounding of its exact value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/isa.h"

namespace tovi {

// The terms |p - K| / p of K = 1 .. max_k, p = places[K], ADDED into
// whole[K], high[K] and low[K] (cut as cut_quotient cuts them), one
// version per instruction set (quality/isa_kernels.cpp).
using AddRelativeRankTerms = void (*)(int max_k, const int *places, std::int32_t *whole, std::int32_t *high,
                                      std::int32_t *low);

// One thread's terms of its last few items; their totals over every item
// seen are kept by the caller (QualityTotals, quality.h), which may be one
// set for several threads.
class RelativeRankErrorSteps {
  public:
    RelativeRankErrorSteps(int max_k, Isa isa);

    // Items whose terms the pieces hold safely: flush_into at least this
    // often.
    static constexpr int items_per_flush = 256;

    // One item's terms for K = 1 .. max_k, from its rows by place (1 ..
    // max_k read): ybyx[p] the Y place of the item at X place p, xbyy[p] the
    // X place of the item at Y place p.
    void add(const int *ybyx, const int *xbyy);

    // The terms held for K = first .. last ADDED into false_total[K] and
    // lost_total[K] (2^-42 units), and cleared.
    void flush_into(__int128 *false_total, __int128 *lost_total, int first, int last);

  private:
    int max_k_;
    AddRelativeRankTerms add_terms_;
    // Per K, the terms of the last few items in 32-bit pieces (whole, high,
    // low: fixed_quotients.h).
    std::vector<std::int32_t> false_whole_, false_high_, false_low_, lost_whole_, lost_high_, lost_low_;
};

// The sums for K = 1 .. max_k from the totals per K of the terms
// (false_total[K], lost_total[K] in 2^-42 units), ADDED into two pairs of
// columns of max_k: whole units and 2^-42 units, false then lost. The
// fractions are carried over into the whole units, so that each stays below
// 2^42 (given columns below it).
void add_relative_rank_error_sums(int max_k, const __int128 *false_total, const __int128 *lost_total,
                                  long long *false_whole, long long *false_fraction, long long *lost_whole,
                                  long long *lost_fraction);

// H(K) for K = 1 .. max_k in 2^-42 units, each term cut as the items' are.
std::vector<__int128> relative_rank_error_norms(int nitem, int max_k);

// The two curves from the columns as add_sums_to leaves them (summed over
// every item), written to false_curve[K - 1] and lost_curve[K - 1].
// rows: how many of the nitem items the columns sum over (nitem, or the
// size of a sample of them), each item's term over H(K) / n.
void relative_rank_error_curves(int nitem, std::int64_t rows, int max_k, const long long *false_whole, const long long *false_fraction,
                                const long long *lost_whole, const long long *lost_fraction, double *false_curve,
                                double *lost_curve);

}  // namespace tovi
