#include "quality/neighbourhood_hit.h"

#include <algorithm>
#include <limits>

#include "tovi_ext.h"

namespace tovi {

ClassMembers::ClassMembers(int nitem, const int *codes)
    : first(static_cast<std::size_t>(nitem), 0), end(static_cast<std::size_t>(nitem), 0) {
    for (int i = 0; i < nitem; ++i)
        if (codes[i] != TOVI_NO_LABEL) items.push_back(i);
    std::stable_sort(items.begin(), items.end(), [codes](int a, int b) { return codes[a] < codes[b]; });
    for (std::size_t g = 0; g < items.size();) {
        std::size_t e = g + 1;
        while (e < items.size() && codes[items[e]] == codes[items[g]]) ++e;
        for (std::size_t m = g; m < e; ++m) {
            first[static_cast<std::size_t>(items[m])] = static_cast<int>(g);
            end[static_cast<std::size_t>(items[m])] = static_cast<int>(e);
        }
        g = e;
    }
}

HitWork::HitWork(int nitem, int max_k, const int *codes, const ClassMembers &members, const int *k, int nk)
    : max_k_(max_k), nk_(nk), codes_(codes), members_(members), sizes_(k, k + nk),
      hits_y_(static_cast<std::size_t>(nk)), hits_x_(static_cast<std::size_t>(nk)),
      step_y_(static_cast<std::size_t>(nitem)), step_x_(static_cast<std::size_t>(nitem)) {}

// One neighbour of the row's class, at place a in X and b in Y: counted at
// its places (the counts over K are summed once, at the end) and at every
// requested size that holds it.
inline void HitWork::count(int a, int b, bool per_item) {
    ++step_x_[static_cast<std::size_t>(a)];
    ++step_y_[static_cast<std::size_t>(b)];
    if (!per_item) return;
    for (int q = 0; q < nk_; ++q) {
        hits_x_[static_cast<std::size_t>(q)] += a <= sizes_[static_cast<std::size_t>(q)];
        hits_y_[static_cast<std::size_t>(q)] += b <= sizes_[static_cast<std::size_t>(q)];
    }
}

void HitWork::add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride) {
    const int own = codes_[j];
    if (own == TOVI_NO_LABEL) return write_missing(out, stride);
    start_row();
    // The place of each other item: its rank with the gap of item j's own
    // rank closed, as the quality measures read the rows. Only the items of
    // j's class are visited.
    const int xown = xrank[j], yown = yrank[j];
    const bool per_item = out != nullptr;
    const std::size_t at = static_cast<std::size_t>(j);
    const int *member = members_.items.data();
    for (int g = members_.first[at]; g < members_.end[at]; ++g) {
        const int m = member[g];
        if (m != j) count(xrank[m] - (xrank[m] > xown), yrank[m] - (yrank[m] > yown), per_item);
    }
    write_row(out, stride);
}

void HitWork::add_window_items(int j, const std::vector<WindowItem> &items, double *out, std::size_t stride) {
    const int own = codes_[j];
    if (own == TOVI_NO_LABEL) return write_missing(out, stride);
    start_row();
    // With the item's own rank 1, every other item's place is its rank less
    // one. The window items hold each item at places 1 .. reach of either
    // row once, with both of its places; the places beyond max_k and the
    // requested sizes are counted but never read.
    const bool per_item = out != nullptr;
    for (const WindowItem &it : items)
        if (codes_[it.item] == own) count(it.xrank - 1, it.yrank - 1, per_item);
    write_row(out, stride);
}

void HitWork::start_row() {
    std::fill(hits_y_.begin(), hits_y_.end(), 0);
    std::fill(hits_x_.begin(), hits_x_.end(), 0);
}

void HitWork::write_row(double *out, std::size_t stride) const {
    if (out == nullptr) return;
    for (int q = 0; q < nk_; ++q) {
        const double size = static_cast<double>(sizes_[static_cast<std::size_t>(q)]);
        out[static_cast<std::size_t>(hit_embedding * nk_ + q) * stride] =
            static_cast<double>(hits_y_[static_cast<std::size_t>(q)]) / size;
        out[static_cast<std::size_t>(hit_reference * nk_ + q) * stride] =
            static_cast<double>(hits_x_[static_cast<std::size_t>(q)]) / size;
    }
}

void HitWork::write_missing(double *out, std::size_t stride) const {
    if (out == nullptr) return;
    for (int c = 0; c < hit_sides * nk_; ++c)
        out[static_cast<std::size_t>(c) * stride] = std::numeric_limits<double>::quiet_NaN();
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
