// The figures that sum the curves up, from the exact sums of every item
// over all K = 1 .. n - 2 (Q_NX(n - 1) = 1 completes them):
//
//   K_max      the smallest K with the largest LCMC(K), found on the
//              integers, so that no rounding decides between two K;
//   Q_local    the mean of Q_NX(K) over K = 1 .. K_max;
//   Q_global   its mean over K = K_max + 1 .. n - 1;
//   mean R_NX  the mean of R_NX(K) over K = 1 .. n - 2;
//
// beside the AUC that quality_curves gives. The means add their terms as
// fixed-point quotients (fixed_quotients.h), each within 2^-42 + 2^-53 of
// its value, so that they are within 1e-12 of the exact means.
#pragma once

#include <cstdint>

namespace tovi {

// The figures in this order (TOVI_QUALITY_SCALARS of them).
enum QualityScalar {
    quality_scalar_auc = 0,
    quality_scalar_mean_rnx = 1,
    quality_scalar_k_max = 2,
    quality_scalar_q_local = 3,
    quality_scalar_q_global = 4
};

// shared[K - 1] = sum_i o_i(K) over every item, K = 1 .. n - 2 (the third
// column of the sums); auc as quality_curves returned it. Writes the five
// figures into scalars.
void quality_scalars(int nitem, const long long *shared, double auc, double *scalars);

// The same from the sums of `rows` of the nitem items (a sample of them):
// the figures of the curves that quality_curves_over gives, K_max their
// LCMC's argmax. With rows = nitem, the bits of quality_scalars.
void quality_scalars_over(int nitem, std::int64_t rows, const long long *shared, double auc, double *scalars);

}  // namespace tovi
