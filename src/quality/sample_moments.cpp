#include "quality/sample_moments.h"

#include <cmath>

#include "quality/fixed_quotients.h"
#include "quality/neighbourhood_steps.h"
#include "quality/relative_rank_errors.h"

namespace tovi {

namespace {

// A double as a whole number of 2^-42 units, cut toward zero as every
// fixed-point term is (fixed_quotients.h; the scaling is exact). The values
// here are finite, and below 2^43 in size: an item's MRRE term over H(K) / n
// is at most K^2 / (n - 1) < n (its K quotients are each below K, and H(K)
// / n >= n - 1), its square below n^2 <= 2^42, and its AUC and mean R_NX lie
// in [-1, 1]. The common case converts through 64 bits.
inline __int128 units(double v) {
    const double scaled = v * 0x1p42;
    if (std::fabs(v) < 0x1p20) return static_cast<std::int64_t>(scaled);
    return static_cast<__int128>(scaled);
}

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
      weight_(static_cast<std::size_t>(max_k)),
      rnx_scale_(static_cast<std::size_t>(max_k)),
      stretch_locks_(std::make_unique<std::mutex[]>(static_cast<std::size_t>((max_k + moment_stretch - 1) / moment_stretch))) {
    // H(K) / n as the curves divide by it, in 2^-42 units.
    const std::vector<__int128> norms = relative_rank_error_norms(nitem, max_k);
    double weights = 0.0;
    for (int k = 1; k <= max_k; ++k) weights = weights + 1.0 / static_cast<double>(k);
    for (int k = 1; k <= max_k; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        inverse_norm_[at] = static_cast<double>(fixed_unit) / static_cast<double>(norms[at] / nitem);
        weight_[at] = 1.0 / static_cast<double>(k) / weights;
        rnx_scale_[at] = 1.0 / (static_cast<double>(k) * static_cast<double>(nitem - 1 - k));
    }
}

void SampleMoments::add(const int *ybyx, const int *xbyy, int group) {
    const std::int64_t n = n_;
    std::int64_t sum_t = 0, sum_c = 0, moved = 0;
    // The item's running sums over K: its MRRE terms and the AUC's and mean
    // R_NX's terms, each in the order of K, carried from stretch to stretch.
    double false_sum = 0.0, lost_sum = 0.0, auc_sum = 0.0, rnx_sum = 0.0;
    long long *group_o = whole_ && groups_ != nullptr ? groups_->o(group) : nullptr;
    for (int first = 1, stretch = 0; first <= max_k_; first += moment_stretch, ++stretch) {
        const int last = max_k_ - first < moment_stretch ? max_k_ : first + moment_stretch - 1;
        const std::lock_guard<std::mutex> hold(stretch_locks_[static_cast<std::size_t>(stretch)]);
        for (int k = first; k <= last; ++k) {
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
            if (group_o != nullptr) group_o[at] += o;
            if (whole_) {
                const double rnx = static_cast<double>((n - 1) * o - static_cast<std::int64_t>(k) * k) * rnx_scale_[at];
                auc_sum = auc_sum + rnx * weight_[at];
                rnx_sum = rnx_sum + rnx;
            }
        }
    }
    const std::lock_guard<std::mutex> hold(item_lock_);
    if (whole_) {
        const double mean = rnx_sum / static_cast<double>(max_k_);
        auc += units(auc_sum);
        auc2 += units(auc_sum * auc_sum);
        mean_rnx += units(mean);
        mean_rnx2 += units(mean * mean);
    }
    ++items_;
}

}  // namespace tovi
