#include "quality/quality_scalars.h"

#include <cstdint>

#include "quality/fixed_quotients.h"

namespace tovi {

void quality_scalars(int nitem, const long long *shared, double auc, double *scalars) {
    quality_scalars_over(nitem, nitem, shared, auc, scalars);
}

void quality_scalars_over(int nitem, std::int64_t rows, const long long *shared, double auc, double *scalars) {
    const std::int64_t n = nitem;
    const int last = nitem - 2;
    // LCMC(K) = gain(K) / (K rows (n - 1)) with gain = (n - 1) o(K) - K^2 rows:
    // K beats the best so far when gain(K) / K is larger, compared as the
    // products gain(K) best and gain(best) K (below 2^84).
    auto gain = [&](int k) { return (n - 1) * shared[k - 1] - static_cast<std::int64_t>(k) * k * rows; };
    int best = 1;
    for (int k = 2; k <= last; ++k)
        if (static_cast<__int128>(gain(k)) * best > static_cast<__int128>(gain(best)) * k) best = k;

    // sum_K o(K) / K up to K_max and past it (Q_NX = o / (K rows)), and
    // sum_K gain(K) / (K (n - 1 - K)) (R_NX = that / rows).
    __int128 near = 0, far = 0, rnx = 0;
    for (int k = 1; k <= last; ++k) {
        const double kk = k;
        const __int128 q = fixed_quotient(static_cast<double>(shared[k - 1]), kk);
        (k <= best ? near : far) += q;
        rnx += fixed_quotient(static_cast<double>(gain(k)), kk * static_cast<double>(n - 1 - k));
    }
    const double unit = static_cast<double>(fixed_unit);
    const double nn = static_cast<double>(rows);
    scalars[quality_scalar_auc] = auc;
    scalars[quality_scalar_mean_rnx] = static_cast<double>(rnx) / unit / nn / static_cast<double>(last);
    scalars[quality_scalar_k_max] = best;
    scalars[quality_scalar_q_local] = static_cast<double>(near) / unit / nn / static_cast<double>(best);
    // Q_NX(n - 1) = 1: rows (n - 1) / (n - 1) over rows.
    far += static_cast<__int128>(fixed_unit) * rows;
    scalars[quality_scalar_q_global] = static_cast<double>(far) / unit / nn / static_cast<double>(n - 1 - best);
}

}  // namespace tovi
