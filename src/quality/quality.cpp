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
    : n_(nitem), max_k_(max_k), sweep_end_(max_k), sums_(3 * static_cast<std::size_t>(max_k + 1)),
      ybyx_(nitem), xbyy_(nitem) {
    for (int q = 0; q < nk; ++q) wanted_.push_back({k[q], q});
    std::sort(wanted_.begin(), wanted_.end());
    if (nk > 0) sweep_end_ = std::max(max_k, wanted_.back().k);
    nk_ = nk;
}

namespace {

// The running state of one row's sweep over K.
struct Sweep {
    std::int64_t tsum = 0, csum = 0, moved = 0;

    // From K - 1 to K: b is the place in Y of the item that enters N_X,
    // a the place in X of the one that enters N_Y.
    void step(int k, int a, int b) {
        // Which way each goes is as good as random: masks, not branches.
        const int a_out = -static_cast<int>(a > k), a_in = -static_cast<int>(a < k);
        const int b_out = -static_cast<int>(b > k), b_in = -static_cast<int>(b < k);
        tsum += (a & a_out) - (k & b_in);
        csum += (b & b_out) - (k & a_in);
        moved += b_in - a_out;
    }
    std::int64_t t(int k) const { return tsum - k * moved; }
    std::int64_t c(int k) const { return csum - k * moved; }
};

// Steps K = k0 .. k1 - 1, adding t, c and o to sums[3 K ...].
void sweep_adding(Sweep &s, int k0, int k1, const int *ybyx, const int *xbyy, std::int64_t *sums) {
    Sweep w = s;  // in registers
    for (int k = k0; k < k1; ++k) {
        w.step(k, xbyy[k], ybyx[k]);
        sums[3 * k] += w.t(k);
        sums[3 * k + 1] += w.c(k);
        sums[3 * k + 2] += k - w.moved;
    }
    s = w;
}

void sweep_only(Sweep &s, int k0, int k1, const int *ybyx, const int *xbyy) {
    Sweep w = s;
    for (int k = k0; k < k1; ++k) w.step(k, xbyy[k], ybyx[k]);
    s = w;
}

}  // namespace

void QualityWork::add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride) {
    const int xown = xrank[j];
    const int yown = yrank[j];
    // Both rows by place, each with the other row's place of the same item
    // beside it: ybyx[p] is the place in Y of the item at place p in X.
    // Writing them is one pass in item order; the sweep then reads them
    // straight through.
    int *ybyx = ybyx_.data();
    int *xbyy = xbyy_.data();
    auto put = [&](int m) {
        const int a = place(xrank[m], xown);
        const int b = place(yrank[m], yown);
        ybyx[a] = b;
        xbyy[b] = a;
    };
    for (int m = 0; m < j; ++m) put(m);
    for (int m = j + 1; m < n_; ++m) put(m);

    // One sweep over K serves every K. From K - 1 to K one item enters N_X
    // (the K-th in X, at place b in Y) and one enters N_Y (the K-th in Y, at
    // place a in X): the first leaves N_Y \ N_X if it was there (b < K) or
    // else joins N_X \ N_Y (b > K), and the second the other way round.
    // With the places summed over each set difference, t and c follow
    // without a loop over its members; the two differences always hold as
    // many items, moved.
    Sweep s;
    std::int64_t *sums = sums_.data();
    int k = 1;
    for (const Wanted &w : wanted_) {
        if (out == nullptr) break;
        if (w.k >= k) {
            const int upto = std::min(w.k + 1, max_k_ + 1);
            if (upto > k) sweep_adding(s, k, upto, ybyx, xbyy, sums);
            if (w.k + 1 > upto) sweep_only(s, std::max(k, upto), w.k + 1, ybyx, xbyy);
            k = w.k + 1;
        }
        const double g = static_cast<double>(item_norm(n_, w.k));
        out[(quality_trust * nk_ + w.q) * stride] = 1.0 - static_cast<double>(2 * s.t(w.k)) / g;
        out[(quality_cont * nk_ + w.q) * stride] = 1.0 - static_cast<double>(2 * s.c(w.k)) / g;
        out[(quality_qnx * nk_ + w.q) * stride] = static_cast<double>(w.k - s.moved) / static_cast<double>(w.k);
        out[(quality_rank_error * nk_ + w.q) * stride] = near_score(w.k, xown, yown);
    }
    if (k <= max_k_) sweep_adding(s, k, max_k_ + 1, ybyx, xbyy, sums);
}

double QualityWork::near_score(int k, int xown, int yown) const {
    // qtovi's window is ranks 2 to k + 1 of the whole row, the item itself
    // not taken out: back from places to ranks, the items in the X window,
    // then those only in the Y window, then the item itself.
    auto rank = [](int p, int own) { return p + (p >= own); };
    auto inside = [k](int r) { return r >= 2 && r <= k + 1; };
    std::int64_t sum = 0;
    int selected = 0;
    for (int p = 1; p <= k + 1 && p <= n_ - 1; ++p) {
        const int a = rank(p, xown);
        const int b = rank(ybyx_[p], yown);
        if (inside(a)) {
            sum += a > b ? a - b : b - a;
            ++selected;
        }
        const int b2 = rank(p, yown);
        const int a2 = rank(xbyy_[p], xown);
        if (inside(b2) && !inside(a2)) {
            sum += a2 > b2 ? a2 - b2 : b2 - a2;
            ++selected;
        }
    }
    if (inside(xown) || inside(yown)) {
        sum += xown > yown ? xown - yown : yown - xown;
        ++selected;
    }
    return static_cast<double>(sum) / static_cast<double>(selected);
}

void QualityWork::add_sums_to(long long *sums) const {
    for (int k = 1; k <= max_k_; ++k) {
        sums[k - 1] += sums_[3 * k];
        sums[max_k_ + k - 1] += sums_[3 * k + 1];
        sums[2 * max_k_ + k - 1] += sums_[3 * k + 2];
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
