#include "quality/neighbourhood_hit.h"

#include <algorithm>
#include <limits>

#include "tovi_ext.h"

namespace tovi {

HitWork::HitWork(int nitem, int max_k, const int *codes, const int *k, int nk)
    : n_(nitem), max_k_(max_k), nk_(nk), reach_(max_k), codes_(codes),
      same_y_(static_cast<std::size_t>(nitem)), same_x_(static_cast<std::size_t>(nitem)),
      step_y_(static_cast<std::size_t>(max_k) + 1), step_x_(static_cast<std::size_t>(max_k) + 1) {
    for (int q = 0; q < nk; ++q) {
        wanted_.push_back({k[q], q});
        reach_ = std::max(reach_, k[q]);
    }
    std::sort(wanted_.begin(), wanted_.end());
}

void HitWork::add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride) {
    const int own = codes_[j];
    if (own != TOVI_NO_LABEL) {
        // The place of each other item: its rank with the gap of item j's
        // own rank closed, as the quality measures read the rows.
        const int xown = xrank[j], yown = yrank[j];
        std::uint8_t *sx = same_x_.data(), *sy = same_y_.data();
        auto put = [&](int m) {
            const std::uint8_t same = codes_[m] == own;
            sx[xrank[m] - (xrank[m] > xown)] = same;
            sy[yrank[m] - (yrank[m] > yown)] = same;
        };
        for (int m = 0; m < j; ++m) put(m);
        for (int m = j + 1; m < n_; ++m) put(m);
    }
    add_steps(own, out, stride);
}

void HitWork::add_window_items(int j, const std::vector<WindowItem> &items, double *out, std::size_t stride) {
    const int own = codes_[j];
    if (own != TOVI_NO_LABEL) {
        // With the item's own rank 1, every other item's place is its rank
        // less one; the window items fill places 1 .. reach in both rows.
        const int last = std::min(reach_, n_ - 1);
        for (const WindowItem &it : items) {
            const std::uint8_t same = codes_[it.item] == own;
            const int a = it.xrank - 1, b = it.yrank - 1;
            if (a >= 1 && a <= last) same_x_[static_cast<std::size_t>(a)] = same;
            if (b >= 1 && b <= last) same_y_[static_cast<std::size_t>(b)] = same;
        }
    }
    add_steps(own, out, stride);
}

void HitWork::add_steps(int own, double *out, std::size_t stride) {
    if (own == TOVI_NO_LABEL) {
        if (out != nullptr)
            for (int c = 0; c < hit_sides * nk_; ++c)
                out[static_cast<std::size_t>(c) * stride] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const std::uint8_t *sy = same_y_.data(), *sx = same_x_.data();
    std::int32_t *__restrict ty = step_y_.data();
    std::int32_t *__restrict tx = step_x_.data();
    for (int k = 1; k <= max_k_; ++k) {
        ty[k] += sy[k];
        tx[k] += sx[k];
    }
    if (out == nullptr) return;
    int hy = 0, hx = 0, k = 1;
    for (const Wanted &w : wanted_) {
        for (; k <= w.k; ++k) hy += sy[k], hx += sx[k];
        const double size = static_cast<double>(w.k);
        out[static_cast<std::size_t>(hit_embedding * nk_ + w.q) * stride] = static_cast<double>(hy) / size;
        out[static_cast<std::size_t>(hit_reference * nk_ + w.q) * stride] = static_cast<double>(hx) / size;
    }
}

void HitWork::add_hits_to(long long *hits) const {
    std::int64_t hy = 0, hx = 0;
    for (int k = 1; k <= max_k_; ++k) {
        hy += step_y_[static_cast<std::size_t>(k)];
        hx += step_x_[static_cast<std::size_t>(k)];
        hits[k - 1] += hy;
        hits[max_k_ + k - 1] += hx;
    }
}

void hit_curves(long long labelled, int max_k, const long long *hits, double *curves) {
    for (int s = 0; s < hit_sides; ++s)
        for (int k = 1; k <= max_k; ++k) {
            const std::size_t at = static_cast<std::size_t>(s) * static_cast<std::size_t>(max_k) + static_cast<std::size_t>(k - 1);
            // Both below 2^53 (hits <= labelled * K <= n^2): exact as
            // doubles, so the quotient is rounded once.
            curves[at] = static_cast<double>(hits[at]) / static_cast<double>(labelled * k);
        }
}

}  // namespace tovi
