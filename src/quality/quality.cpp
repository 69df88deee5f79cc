#include "quality/quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quality/neighbourhood_steps.h"
#include "quality/sample_moments.h"
#include "ranking/window_bounds.h"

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

QualityWork::QualityWork(int nitem, int max_k, const int *k, int nk, Isa isa)
    : n_(nitem),
      max_k_(max_k),
      nk_(nk),
      ybyx_(static_cast<std::size_t>(nitem)),
      xbyy_(static_cast<std::size_t>(nitem)),
      errors_(max_k, isa) {
    for (int q = 0; q < nk; ++q) wanted_.push_back({k[q], q});
    std::sort(wanted_.begin(), wanted_.end());
    for (auto *v : {&step_t_, &step_c_, &step_m_}) v->assign(static_cast<std::size_t>(max_k) + 1, 0);
}

QualityTotals::QualityTotals(int max_k)
    : t(static_cast<std::size_t>(max_k) + 1),
      c(static_cast<std::size_t>(max_k) + 1),
      m(static_cast<std::size_t>(max_k) + 1),
      false_terms(static_cast<std::size_t>(max_k) + 1),
      lost_terms(static_cast<std::size_t>(max_k) + 1),
      locks(std::make_unique<std::mutex[]>(static_cast<std::size_t>(max_k / stretch) + 2)),
      max_k_(max_k) {}

void QualityTotals::add_sums_to(long long *sums) const {
    std::int64_t sum_t = 0, sum_c = 0, moved = 0;
    for (int k = 1; k <= max_k_; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        sum_t += t[at];
        sum_c += c[at];
        moved += m[at];
        sums[k - 1] += sum_t - k * moved;
        sums[max_k_ + k - 1] += sum_c - k * moved;
        sums[2 * max_k_ + k - 1] += k * items - moved;
    }
    auto column = [&](int q) { return sums + static_cast<std::size_t>(q) * static_cast<std::size_t>(max_k_); };
    add_relative_rank_error_sums(max_k_, false_terms.data(), lost_terms.data(), column(quality_sum_false_whole),
                                 column(quality_sum_false_fraction), column(quality_sum_lost_whole),
                                 column(quality_sum_lost_fraction));
}

void QualityWork::share_totals(QualityTotals *shared) { totals_ = shared; }

namespace {

// Each K's steps, independent of the other K's, so that the loop runs on
// several K at once; the sums over K are taken once for all items, at the
// end.
void add_steps(int max_k, const int *ybyx, const int *xbyy, std::int32_t *__restrict st,
               std::int32_t *__restrict sc, std::int32_t *__restrict sm) {
    for (int k = 1; k <= max_k; ++k) {
        const Step d = step(k, xbyy[k], ybyx[k]);
        st[k] += d.sum_t;
        sc[k] += d.sum_c;
        sm[k] += d.moved;
    }
}

// Every step is at most n in size, so 32-bit steps of this many items stay
// below 2^31 for every n up to quality_max_items; the relative rank
// errors' pieces flush with them.
constexpr int items_per_flush = 256;
static_assert(items_per_flush <= RelativeRankErrorSteps::items_per_flush);

}  // namespace

void QualityWork::add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride) {
    const int xown = xrank[j];
    const int yown = yrank[j];
    // Both rows by place, each with the other row's place of the same item
    // beside it: ybyx[p] is the place in Y of the item at place p in X.
    // Writing them is one pass in item order; the steps then read them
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
    add_terms(xown, yown, out, stride);
}

void QualityWork::add_window_items(int j, const std::vector<WindowItem> &items, double *out, std::size_t stride) {
    (void)j;  // at rank 1 in both rows, so in neither's window
    // With the item's own rank 1, every other item's place is its rank less
    // one; the places that the terms read, 1 .. reach + 1 (and at most
    // n - 1), hold exactly the items at ranks 2 .. reach + 2.
    const int last = std::min(reach() + 1, n_ - 1);
    int *ybyx = ybyx_.data();
    int *xbyy = xbyy_.data();
    for (const WindowItem &it : items) {
        const int a = it.xrank - 1, b = it.yrank - 1;
        if (a >= 1 && a <= last) ybyx[a] = b;
        if (b >= 1 && b <= last) xbyy[b] = a;
    }
    add_terms(1, 1, out, stride);
}

void QualityWork::add_terms(int xown, int yown, double *out, std::size_t stride) {
    int *ybyx = ybyx_.data();
    int *xbyy = xbyy_.data();
    add_steps(max_k_, ybyx, xbyy, step_t_.data(), step_c_.data(), step_m_.data());
    errors_.add(ybyx, xbyy);
    if (moments_ != nullptr) moments_->add(ybyx, xbyy, moment_group_);
    ++pending_items_;
    if (++pending_ == items_per_flush) flush();

    if (out == nullptr) return;
    // The item's own values at the requested sizes, ascending: its steps
    // summed up to each.
    std::int64_t sum_t = 0, sum_c = 0, moved = 0;
    int k = 1;
    for (const Wanted &w : wanted_) {
        for (; k <= w.k; ++k) {
            const Step d = step(k, xbyy[k], ybyx[k]);
            sum_t += d.sum_t;
            sum_c += d.sum_c;
            moved += d.moved;
        }
        const std::int64_t t = sum_t - w.k * moved;
        const std::int64_t c = sum_c - w.k * moved;
        const double g = static_cast<double>(item_norm(n_, w.k));
        out[static_cast<std::size_t>(quality_trust * nk_ + w.q) * stride] = 1.0 - static_cast<double>(2 * t) / g;
        out[static_cast<std::size_t>(quality_cont * nk_ + w.q) * stride] = 1.0 - static_cast<double>(2 * c) / g;
        out[static_cast<std::size_t>(quality_qnx * nk_ + w.q) * stride] = static_cast<double>(w.k - moved) / static_cast<double>(w.k);
        out[static_cast<std::size_t>(quality_rank_error * nk_ + w.q) * stride] = near_score(w.k, xown, yown);
    }
}

void QualityWork::flush(bool last) {
    if (pending_ == 0 && !last) return;
    // The work's own totals are made at the first flush, so that a work
    // whose totals are shared never holds them.
    const bool shared = totals_ != nullptr;
    if (!shared && !own_) own_ = std::make_unique<QualityTotals>(max_k_);
    QualityTotals &to = shared ? *totals_ : *own_;
    for (int first = 1, lock = 0; first <= max_k_; first += QualityTotals::stretch, ++lock) {
        const int end = max_k_ - first < QualityTotals::stretch ? max_k_ : first + QualityTotals::stretch - 1;
        std::unique_lock<std::mutex> hold(to.locks[static_cast<std::size_t>(lock)], std::defer_lock);
        if (shared) hold.lock();
        for (std::size_t k = static_cast<std::size_t>(first); k <= static_cast<std::size_t>(end); ++k) {
            to.t[k] += step_t_[k];
            to.c[k] += step_c_[k];
            to.m[k] += step_m_[k];
            step_t_[k] = step_c_[k] = step_m_[k] = 0;
        }
        errors_.flush_into(to.false_terms.data(), to.lost_terms.data(), first, end);
    }
    {
        std::unique_lock<std::mutex> hold(to.locks[static_cast<std::size_t>(max_k_ / QualityTotals::stretch) + 1],
                                          std::defer_lock);
        if (shared) hold.lock();
        to.items += pending_items_;
    }
    pending_items_ = 0;
    pending_ = 0;
}

void QualityWork::add_sums_to(long long *sums) {
    flush(true);
    if (totals_ == nullptr) own_->add_sums_to(sums);
}

double QualityWork::near_score(int k, int xown, int yown) const {
    // qtovi's window is ranks 2 to k + 1 of the whole row, the item itself
    // not taken out: back from places to ranks, the items in the X window,
    // then those only in the Y window, then the item itself.
    auto rank = [](int p, int own) { return p + (p >= own); };
    const int near_last = near_window_last(k);
    auto inside = [near_last](int r) { return in_near_window(r, near_last); };
    std::int64_t sum = 0;
    int selected = 0;
    for (int p = 1; p <= k + 1 && p <= n_ - 1; ++p) {
        const int a = rank(p, xown);
        const int b = rank(ybyx_[static_cast<std::size_t>(p)], yown);
        if (inside(a)) {
            sum += a > b ? a - b : b - a;
            ++selected;
        }
        const int b2 = rank(p, yown);
        const int a2 = rank(xbyy_[static_cast<std::size_t>(p)], xown);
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

double quality_curves(int nitem, int max_k, const long long *sums, double *curves) {
    return quality_curves_over(nitem, nitem, max_k, sums, curves);
}

double quality_curves_over(int nitem, std::int64_t rows, int max_k, const long long *sums, double *curves) {
    const std::int64_t n = nitem;
    double weighted = 0.0, weights = 0.0;
    for (int k = 1; k <= max_k; ++k) {
        const std::int64_t kk = k;
        const double norm = static_cast<double>(rows * item_norm(n, k));
        const std::int64_t t = sums[k - 1];
        const std::int64_t c = sums[max_k + k - 1];
        const std::int64_t o = sums[2 * max_k + k - 1];
        // (n - 1) Q_NX - K over K rows, which R_NX and LCMC both divide.
        const std::int64_t gain = (n - 1) * o - kk * kk * rows;
        const double rnx = static_cast<double>(gain) / static_cast<double>(kk * rows * (n - 1 - kk));
        curves[k - 1] = 1.0 - static_cast<double>(2 * t) / norm;
        curves[max_k + k - 1] = 1.0 - static_cast<double>(2 * c) / norm;
        curves[2 * max_k + k - 1] = static_cast<double>(o) / static_cast<double>(kk * rows);
        curves[3 * max_k + k - 1] = rnx;
        curves[4 * max_k + k - 1] = static_cast<double>(gain) / static_cast<double>(kk * rows * (n - 1));
        weighted = weighted + rnx / static_cast<double>(k);
        weights = weights + 1.0 / static_cast<double>(k);
    }
    auto column = [&](int m) { return sums + static_cast<std::size_t>(m) * static_cast<std::size_t>(max_k); };
    relative_rank_error_curves(nitem, rows, max_k, column(quality_sum_false_whole), column(quality_sum_false_fraction),
                               column(quality_sum_lost_whole), column(quality_sum_lost_fraction),
                               curves + 5 * static_cast<std::size_t>(max_k), curves + 6 * static_cast<std::size_t>(max_k));
    if (max_k != nitem - 2 || max_k < 1) return std::numeric_limits<double>::quiet_NaN();
    return weighted / weights;
}

}  // namespace tovi
