#include "quality/quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovi {

namespace {

// G(K) / n, the most that twice one item's t_i(K) can be.
std::int64_t item_norm(std::int64_t n, std::int64_t k) {
    return 2 * k < n ? k * (2 * n - 3 * k - 1) : (n - k) * (n - k - 1);
}

// The place of an item among the n - 1 others: its rank with the gap of
// the row's own item closed.
inline int place(int rank, int own) { return rank - (rank > own); }

}  // namespace

std::int64_t quality_norm(int nitem, int k) { return static_cast<std::int64_t>(nitem) * item_norm(nitem, k); }

QualityWork::QualityWork(int nitem, int max_k, const int *k, int nk)
    : n_(nitem), max_k_(max_k), k_(k, k + nk), tc_(2 * static_cast<std::size_t>(max_k + 2)),
      o_(static_cast<std::size_t>(max_k + 2)) {}

void QualityWork::add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride) {
    const int xown = xrank[j];
    const int yown = yrank[j];
    const int sink = max_k_ + 1;
    std::int64_t *tc = tc_.data();
    std::int64_t *o = o_.data();
    // Item m counts towards t from K = b (its place in Y) while K < a (its
    // place in X), with the term a - K, and towards c the other way round:
    // either way hi - K over lo <= K < hi, whose second differences over K
    // are three entries. It is in both neighbourhoods from K = hi on. One
    // pass over the items thus serves every K, with no loop over K here.
    auto add = [&](int m) {
        const int a = place(xrank[m], xown);
        const int b = place(yrank[m], yown);
        const int lo = std::min(a, b);
        const int hi = std::max(a, b);
        const int slot = a < b;  // 0: t (nearer in Y), 1: c (nearer in X)
        // a == b adds nothing: the three entries cancel.
        tc[2 * std::min(lo, sink) + slot] += hi - lo;
        tc[2 * std::min(lo + 1, sink) + slot] -= hi - lo + 1;
        tc[2 * std::min(hi + 1, sink) + slot] += 1;
        o[std::min(hi, sink)] += 1;
    };
    for (int m = 0; m < j; ++m) add(m);
    for (int m = j + 1; m < n_; ++m) add(m);
    if (out == nullptr) return;

    const int nk = static_cast<int>(k_.size());
    for (int q = 0; q < nk; ++q) {
        const int k = k_[q];
        std::int64_t t = 0, c = 0, both = 0;
        auto count = [&](int m) {
            const int a = place(xrank[m], xown);
            const int b = place(yrank[m], yown);
            const bool in_x = a <= k;
            const bool in_y = b <= k;
            t += (in_y && !in_x) ? a - k : 0;
            c += (in_x && !in_y) ? b - k : 0;
            both += in_x && in_y;
        };
        for (int m = 0; m < j; ++m) count(m);
        for (int m = j + 1; m < n_; ++m) count(m);
        // The near score of qtovi at k neighbours: its window is ranks 2 to
        // k + 1 of the whole row, the item itself not taken out.
        std::int64_t sum = 0;
        int selected = 0;
        for (int m = 0; m < n_; ++m) {
            const int a = xrank[m];
            const int b = yrank[m];
            const bool near = (a >= 2 && a <= k + 1) || (b >= 2 && b <= k + 1);
            sum += near ? (a > b ? a - b : b - a) : 0;
            selected += near;
        }
        const double g = static_cast<double>(item_norm(n_, k));
        out[(quality_trust * nk + q) * stride] = 1.0 - static_cast<double>(2 * t) / g;
        out[(quality_cont * nk + q) * stride] = 1.0 - static_cast<double>(2 * c) / g;
        out[(quality_qnx * nk + q) * stride] = static_cast<double>(both) / static_cast<double>(k);
        out[(quality_rank_error * nk + q) * stride] = static_cast<double>(sum) / static_cast<double>(selected);
    }
}

void QualityWork::add_sums_to(long long *sums) const {
    std::int64_t dt = 0, dc = 0, t = 0, c = 0, o = 0;
    for (int k = 1; k <= max_k_; ++k) {
        dt += tc_[2 * k];
        dc += tc_[2 * k + 1];
        t += dt;
        c += dc;
        o += o_[k];
        sums[k - 1] += t;
        sums[max_k_ + k - 1] += c;
        sums[2 * max_k_ + k - 1] += o;
    }
}

double quality_curves(int nitem, int max_k, const long long *sums, double *curves) {
    const std::int64_t n = nitem;
    double weighted = 0.0, weights = 0.0;
    for (int k = 1; k <= max_k; ++k) {
        const std::int64_t kk = k;
        const double norm = static_cast<double>(quality_norm(nitem, k));
        const std::int64_t t = sums[k - 1];
        const std::int64_t c = sums[max_k + k - 1];
        const std::int64_t o = sums[2 * max_k + k - 1];
        // (n - 1) Q_NX - K over K n, which R_NX and LCMC both divide.
        const std::int64_t gain = (n - 1) * o - kk * kk * n;
        const double rnx = static_cast<double>(gain) / static_cast<double>(kk * n * (n - 1 - kk));
        curves[k - 1] = 1.0 - static_cast<double>(2 * t) / norm;
        curves[max_k + k - 1] = 1.0 - static_cast<double>(2 * c) / norm;
        curves[2 * max_k + k - 1] = static_cast<double>(o) / static_cast<double>(kk * n);
        curves[3 * max_k + k - 1] = rnx;
        curves[4 * max_k + k - 1] = static_cast<double>(gain) / static_cast<double>(kk * n * (n - 1));
        weighted = weighted + rnx / static_cast<double>(k);
        weights = weights + 1.0 / static_cast<double>(k);
    }
    if (max_k != nitem - 2 || max_k < 1) return std::numeric_limits<double>::quiet_NaN();
    return weighted / weights;
}

}  // namespace tovi
