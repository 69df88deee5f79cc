/*
 * Turns the sums and squared sums of m sampled items into curves, figures and their standard
 * errors. The curves come first, because the errors of the two MRRE curves need their means. The
 * AUC and mean R_NX are treated as means over items, while the three figures tied to K_max are
 * computed again with each group left out. Every error written as a number shrinks with the share
 * of items sampled and is 0 when m = n.
 */
#include "quality/sample_estimates.h"

#include <cmath>
#include <limits>
#include <vector>

#include "quality/fixed_quotients.h"
#include "quality/quality.h"
#include "quality/quality_scalars.h"
#include "tovi_ext.h"

namespace tovi {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The standard error of a mean of m of n items, from the sum of the items'
// values and of their squares, with the finite-population correction.
struct MeanSpread {
    std::int64_t n, m;
    // Exact integers: s^2 m (m - 1) = m sum x^2 - (sum x)^2, below 2^127
    // for the quality measures' sums (t_j(K) < n^2 / 6, m <= n <= 2e6).
    double of_integers(__int128 sum, __int128 squares) const {
        // The difference is taken in integers, so close values lose no digits to cancellation.
        // Values 1, 2, 3 give 3 * 14 - 36 = 6, and 6 / (3 * 2) = 1 is s^2; with n = 12 finish then
        // returns sqrt(0.75 * 1 / 3) = 0.5. The division by m - 1 needs m >= 2.
        const __int128 spread = static_cast<__int128>(m) * squares - sum * sum;
        return finish(static_cast<double>(spread) / (static_cast<double>(m) * static_cast<double>(m - 1)));
    }
    // Values whose mean is `mean` and whose squares sum to `squares` (both
    // within rounding of the items' own).
    double of_values(double mean, double squares) const {
        const double s2 = (squares - static_cast<double>(m) * mean * mean) / static_cast<double>(m - 1);
        return finish(s2);
    }
    double finish(double s2) const {
        if (m == n) return 0.0;  // every item: no sampling error
        const double fpc = static_cast<double>(n - m) / static_cast<double>(n);
        // In of_values, nearly equal values can round s2 to just below 0, and the root would then
        // be NaN without the fmax.
        return std::sqrt(fpc * std::fmax(s2, 0.0) / static_cast<double>(m));
    }
};

double from_units(__int128 u) { return static_cast<double>(u) / static_cast<double>(fixed_unit); }

}  // namespace

void sample_estimates(int nitem, int max_k, const long long *sums, const SampleMoments &moments,
                      const GroupSums *groups, double *curves, double *curves_se, double *scalars,
                      double *scalars_se) {
    const std::int64_t n = nitem, m = moments.items();
    const MeanSpread spread{n, m};
    const double auc = quality_curves_over(nitem, m, max_k, sums, curves);
    const std::size_t rows = static_cast<std::size_t>(max_k);
    auto column = [&](const long long *base, int c) { return base + static_cast<std::size_t>(c) * rows; };
    auto curve = [&](double *base, int c) { return base + static_cast<std::size_t>(c) * rows; };
    for (int k = 1; k <= max_k; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        const std::int64_t kk = k;
        const double g = static_cast<double>(quality_norm(nitem, k) / n);  // G(K) / n
        // T(K) is 1 minus 2 / g times the mean of t, so the constant drops out and only the factor
        // 2 / g scales the error.
        curve(curves_se, 0)[at] = 2.0 * spread.of_integers(column(sums, quality_sum_t)[at], moments.tt[at]) / g;
        curve(curves_se, 1)[at] = 2.0 * spread.of_integers(column(sums, quality_sum_c)[at], moments.cc[at]) / g;
        const double qnx = spread.of_integers(column(sums, quality_sum_o)[at], moments.oo[at]) / static_cast<double>(kk);
        curve(curves_se, 2)[at] = qnx;
        // R_NX = ((n - 1) Q_NX - K) / (n - 1 - K), so its error is that of Q_NX times the slope: n
        // = 11 and K = 5 give 10 / 5 = 2. K <= n - 2 keeps the divisor above 0. LCMC only shifts
        // Q_NX by K / (n - 1), so its error is the same.
        curve(curves_se, 3)[at] = qnx * static_cast<double>(n - 1) / static_cast<double>(n - 1 - kk);
        curve(curves_se, 4)[at] = qnx;
        // The items' terms were divided by H(K) / n before squaring, so no further scale is due.
        curve(curves_se, 5)[at] = spread.of_values(curve(curves, 5)[at], from_units(moments.ff[at]));
        curve(curves_se, 6)[at] = spread.of_values(curve(curves, 6)[at], from_units(moments.ll[at]));
    }
    // Set before the early return, so that figures which cannot be computed read as NaN and not as
    // whatever the caller's arrays held.
    for (int s = 0; s < TOVI_QUALITY_SCALARS; ++s) scalars[s] = scalars_se[s] = not_a_number;
    if (!moments.whole_rows() || groups == nullptr) return;
    quality_scalars_over(nitem, m, column(sums, quality_sum_o), auc, scalars);
    const double count = static_cast<double>(m);
    auto own = [&](__int128 sum, __int128 squares) {
        return spread.of_values(from_units(sum) / count, from_units(squares));
    };
    scalars_se[quality_scalar_auc] = own(moments.auc, moments.auc2);
    scalars_se[quality_scalar_mean_rnx] = own(moments.mean_rnx, moments.mean_rnx2);
    // The grouped jackknife of the figures that follow K_max.
    const int ngroups = groups->groups();
    const int jackknifed[] = {quality_scalar_k_max, quality_scalar_q_local, quality_scalar_q_global};
    std::vector<double> again(static_cast<std::size_t>(ngroups) * 3);
    std::vector<long long> rest(rows);
    double figures[TOVI_QUALITY_SCALARS];
    for (int g = 0; g < ngroups; ++g) {
        const long long *o = column(sums, quality_sum_o), *left_out = groups->o(g);
        // The sums of o are additive over items, so subtracting a group's sums leaves exactly
        // those of the other items, with no item ranked again. The AUC is passed as NaN because
        // only the three figures in jackknifed are read back.
        for (std::size_t at = 0; at < rows; ++at) rest[at] = o[at] - left_out[at];
        quality_scalars_over(nitem, m - groups->items(g), rest.data(), not_a_number, figures);
        for (int f = 0; f < 3; ++f) again[static_cast<std::size_t>(g * 3 + f)] = figures[jackknifed[f]];
    }
    for (int f = 0; f < 3; ++f) {
        double mean = 0.0, squares = 0.0;
        for (int g = 0; g < ngroups; ++g) mean = mean + again[static_cast<std::size_t>(g * 3 + f)];
        mean = mean / ngroups;
        for (int g = 0; g < ngroups; ++g) {
            const double d = again[static_cast<std::size_t>(g * 3 + f)] - mean;
            squares = squares + d * d;
        }
        const double fpc = static_cast<double>(n - m) / static_cast<double>(n);
        // The figures with one group left out share most of their items and differ little, hence
        // the factor (G - 1) / G in place of a variance's 1 / (G - 1). With G = 20, half the items
        // sampled and squares = 0.04, the error is sqrt(0.5 * 19 / 20 * 0.04), about 0.138.
        scalars_se[jackknifed[f]] =
            m == n ? 0.0 : std::sqrt(fpc * static_cast<double>(ngroups - 1) / ngroups * squares);
    }
}

}  // namespace tovi
