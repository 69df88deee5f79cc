#include "quality/random_baseline.h"

#include <cstdint>
#include <limits>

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
double random_quality_curves(int nitem, int max_k, double *curves) {
    const std::int64_t n = nitem;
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
    }
    if (max_k != nitem - 2 || max_k < 1) return std::numeric_limits<double>::quiet_NaN();
    return 0.0;
}

}  // namespace tovi
