#include "quality/sample_moments.h"

#include "quality/fixed_quotients.h"
#include "quality/neighbourhood_steps.h"
#include "quality/relative_rank_errors.h"

namespace tovi {

namespace {

// A double as a sum of 2^-42 units, cut as every fixed-point term is.
inline __int128 units(double v) { return fixed_units(cut_quotient(v)); }

}  // namespace

SampleMoments::SampleMoments(int nitem, int max_k)
    : tt(static_cast<std::size_t>(max_k)),
      cc(static_cast<std::size_t>(max_k)),
      ff(static_cast<std::size_t>(max_k)),
      ll(static_cast<std::size_t>(max_k)),
      oo(static_cast<std::size_t>(max_k)),
      n_(nitem),
      max_k_(max_k),
      whole_(max_k == nitem - 2),
      inverse_norm_(static_cast<std::size_t>(max_k)),
      inverse_k_(static_cast<std::size_t>(max_k)),
      weight_(static_cast<std::size_t>(max_k)) {
    if (whole_) {
        local.assign(static_cast<std::size_t>(max_k), 0);
        global.assign(static_cast<std::size_t>(max_k), 0);
    }
    // H(K) / n as the curves divide by it, in 2^-42 units.
    const std::vector<__int128> norms = relative_rank_error_norms(nitem, max_k);
    double weights = 0.0;
    for (int k = 1; k <= max_k; ++k) weights = weights + 1.0 / static_cast<double>(k);
    for (int k = 1; k <= max_k; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        inverse_norm_[at] = static_cast<double>(fixed_unit) / static_cast<double>(norms[at] / nitem);
        inverse_k_[at] = 1.0 / static_cast<double>(k);
        weight_[at] = 1.0 / static_cast<double>(k) / weights;
    }
}

void SampleMoments::add(const int *ybyx, const int *xbyy) {
    const std::int64_t n = n_;
    std::int64_t sum_t = 0, sum_c = 0, moved = 0;
    // The item's running sums over K: its MRRE terms, its Q_NX's and the
    // AUC's and mean R_NX's terms, each in the order of K.
    double false_sum = 0.0, lost_sum = 0.0, qnx_sum = 0.0, auc_sum = 0.0, rnx_sum = 0.0;
    for (int k = 1; k <= max_k_; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        const int a = xbyy[k], b = ybyx[k];
        const Step d = step(k, a, b);
        sum_t += d.sum_t;
        sum_c += d.sum_c;
        moved += d.moved;
        const std::int64_t t = sum_t - k * moved, c = sum_c - k * moved, o = k - moved;
        tt[at] += static_cast<__int128>(t) * t;
        cc[at] += static_cast<__int128>(c) * c;
        oo[at] += o * o;
        false_sum = false_sum + static_cast<double>(a > k ? a - k : k - a) / static_cast<double>(a);
        lost_sum = lost_sum + static_cast<double>(b > k ? b - k : k - b) / static_cast<double>(b);
        const double false_term = false_sum * inverse_norm_[at], lost_term = lost_sum * inverse_norm_[at];
        ff[at] += units(false_term * false_term);
        ll[at] += units(lost_term * lost_term);
        if (whole_) {
            qnx_sum = qnx_sum + static_cast<double>(o) * inverse_k_[at];
            const double q_local = qnx_sum * inverse_k_[at];
            local[at] += units(q_local * q_local);
            const double rnx = static_cast<double>((n - 1) * o - static_cast<std::int64_t>(k) * k) /
                               (static_cast<double>(k) * static_cast<double>(n - 1 - k));
            auc_sum = auc_sum + rnx * weight_[at];
            rnx_sum = rnx_sum + rnx;
        }
    }
    if (whole_) {
        // Q_global_j(K), the mean of Q_NX over K + 1 .. n - 1, from the top
        // down: Q_NX(n - 1) = 1, then o(K) = K - moved(K) as K falls.
        double above = 1.0;
        for (int k = max_k_; k >= 1; --k) {
            const std::size_t at = static_cast<std::size_t>(k - 1);
            const double q_global = above / static_cast<double>(n - 1 - k);
            global[at] += units(q_global * q_global);
            above = above + static_cast<double>(k - moved) * inverse_k_[at];
            moved -= step(k, xbyy[k], ybyx[k]).moved;
        }
        const double mean = rnx_sum / static_cast<double>(max_k_);
        auc += units(auc_sum);
        auc2 += units(auc_sum * auc_sum);
        mean_rnx += units(mean);
        mean_rnx2 += units(mean * mean);
    }
    ++items_;
}

void SampleMoments::add(const SampleMoments &other) {
    for (std::size_t at = 0; at < tt.size(); ++at) {
        tt[at] += other.tt[at];
        cc[at] += other.cc[at];
        oo[at] += other.oo[at];
        ff[at] += other.ff[at];
        ll[at] += other.ll[at];
    }
    for (std::size_t at = 0; at < local.size(); ++at) {
        local[at] += other.local[at];
        global[at] += other.global[at];
    }
    auc += other.auc;
    auc2 += other.auc2;
    mean_rnx += other.mean_rnx;
    mean_rnx2 += other.mean_rnx2;
    items_ += other.items_;
}

}  // namespace tovi
