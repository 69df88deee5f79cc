#include "quality/random_baseline.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tovi {

// Each item's K nearest in the embedding are then K of the other n - 1 drawn
// at random, each with its place r in the reference uniform on 1 .. n - 1:
// E[kept] = K^2 / (n - 1), and a drawn item lies beyond the reference's K
// nearest with chance (n - 1 - K) / (n - 1), by (n - K) / 2 places on
// average, so E[t] = K (n - 1 - K)(n - K) / (2 (n - 1)); E[c] = E[t] as the
// roles swap. Divided by G(K) / (2n), T = C = 1 - (n - 1 - K)(n - K) /
// ((n - 1)(2n - 3K - 1)) for 2K < n and (n - 1 - K) / (n - 1) beyond; Q_NX
// = K / (n - 1), and R_NX = LCMC = 0. Each is one quotient of integers
// below 2^53, so a single division rounds the exact value.
//
// The MRRE: the K nearest in Y hold the places s = 1 .. K there, and each
// has its reference place r uniform on 1 .. n - 1, so the expected sum of
// |r - s| / r over them is (1 / (n - 1)) sum_{s<=K} A(s) with A(s) = sum_r
// |r - s| / r = s h(s - 1) - (s - 1) + (n - 1 - s) - s (h(n - 1) - h(s)),
// h the harmonic numbers; the lost ones are the same with X and Y swapped.
// Over n items and divided by H(K) = n sum_{k<=K} |n - 2k + 1| / k, both
// MRRE are sum_{s<=K} A(s) / ((n - 1) sum_{k<=K} |n - 2k + 1| / k), summed
// in double: to a reference line's precision, not the exact bits.
double random_quality_curves(int nitem, int max_k, double *curves) {
    const std::int64_t n = nitem;
    const std::size_t items = static_cast<std::size_t>(n);
    std::vector<double> harmonic(items, 0.0);  // h(0) .. h(n - 1)
    for (std::size_t r = 1; r < items; ++r) harmonic[r] = harmonic[r - 1] + 1.0 / static_cast<double>(r);
    double errors = 0.0, norm = 0.0;
    for (int k = 1; k <= max_k; ++k) {
        const std::int64_t kk = k;
        std::int64_t num = 0, den = 1;
        if (2 * kk < n) {
            den = (n - 1) * (2 * n - 3 * kk - 1);
            num = den - (n - 1 - kk) * (n - kk);
        } else {
            num = n - 1 - kk;
            den = n - 1;
        }
        const double t = static_cast<double>(num) / static_cast<double>(den);
        curves[k - 1] = t;
        curves[max_k + k - 1] = t;
        curves[2 * max_k + k - 1] = static_cast<double>(kk) / static_cast<double>(n - 1);
        curves[3 * max_k + k - 1] = 0.0;
        curves[4 * max_k + k - 1] = 0.0;
        const double sd = static_cast<double>(kk);
        const std::size_t at = static_cast<std::size_t>(k);
        errors = errors + (sd * harmonic[at - 1] - (sd - 1.0) + static_cast<double>(n - 1 - kk) -
                           sd * (harmonic[items - 1] - harmonic[at]));
        norm = norm + static_cast<double>(std::llabs(n - 2 * kk + 1)) / sd;
        const double mrre = errors / (static_cast<double>(n - 1) * norm);
        curves[5 * max_k + k - 1] = mrre;
        curves[6 * max_k + k - 1] = mrre;
    }
    if (max_k != nitem - 2 || max_k < 1) return std::numeric_limits<double>::quiet_NaN();
    return 0.0;
}

}  // namespace tovi
