#include "ranking/window_ranks.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/dispatch.h"
#include "ranking/window_bounds.h"

namespace tovi {

// ranking/isa_kernels.cpp, once per instruction set.
TOVI_KERNEL_VERSIONS(ScanExtremes, scan_extremes)
TOVI_KERNEL_VERSIONS(CountBelow, count_below)

int count_lanes(Isa isa) { return double_lanes(chosen_isa(isa)); }

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The values each row keeps: ranks 1 .. near+2 (the last only to see that
// rank near+1 is not shared) and n-far .. n (rank n-far likewise).
int low_keep(WindowSizes w) { return w.near > 0 ? w.near + 2 : 0; }
int high_keep(WindowSizes w) { return w.far > 0 ? w.far + 1 : 0; }

std::size_t list_room(int keep) { return static_cast<std::size_t>(keep); }

// Below this many entries per requested rank the counting passes cost more
// than the full sort they replace (tovi_bench k10 and slice, and the figures
// in ranking/README.md).
constexpr int min_entries_per_window_rank = 32;
// Counting by comparing each entry with every value serves up to this many
// values per lane; more are placed by a binary search.
constexpr int compared_values_per_lane = 4;

}  // namespace

WindowSizes widest_windows(int nitem, int nfrac, const double *frac, int nbhd) {
    WindowSizes w;
    const bool near = nbhd == 1 || nbhd == 3, far = nbhd == 2 || nbhd == 3;
    for (int k = 0; k < nfrac; ++k) {
        // score_cells' bounds, wrapping included.
        const auto [near_last, far_first] = window_bounds(nitem, neighbourhood_size(nitem, frac[k]));
        if (near && near_last >= 2) w.near = std::max(w.near, near_window_limit(near_last, nitem) - 1);
        if (far && far_first <= nitem) w.far = std::max(w.far, nitem - std::max(far_first, 1) + 1);
    }
    return w;
}

namespace {
// The kept places of both rows' ends must not meet: the near end uses
// places 0 .. near+1, the far end n-far-1 .. n-1.
bool windows_fit(int nitem, WindowSizes w) {
    return w.any() && static_cast<std::int64_t>(low_keep(w)) + high_keep(w) <= nitem;
}
}  // namespace

bool windows_are_small(int nitem, WindowSizes w, const Routes &routes) {
    switch (routes.window) {
        case WindowRoute::never: return false;
        case WindowRoute::always: return windows_fit(nitem, w);
        case WindowRoute::automatic: break;
    }
    // A row counts at most near + far values (the other row's window items);
    // past the comparing pass's reach they are placed by a binary search per
    // entry, which costs more than the full sort at every n measured.
    const std::int64_t ranks = static_cast<std::int64_t>(w.near) + w.far;
    return windows_fit(nitem, w) && ranks * min_entries_per_window_rank <= nitem &&
           ranks <= compared_values_per_lane * count_lanes(routes.isa);
}

void ExtremeCandidates::start(int keep_count, bool keep_smallest) {
    smallest = keep_smallest;
    keep = keep_count;
    count = 0;
    // With nothing to keep, no entry but NaN is beyond the bound.
    if (keep == 0)
        bound = smallest ? -inf : inf;
    else
        bound = smallest ? inf : -inf;
}

namespace {
bool before(bool smallest, const Candidate &a, const Candidate &b) {
    return smallest ? a.value < b.value : a.value > b.value;
}
constexpr auto lower = [](const Candidate &a, const Candidate &b) { return a.value < b.value; };
constexpr auto higher = [](const Candidate &a, const Candidate &b) { return a.value > b.value; };
}  // namespace

void ExtremeCandidates::make_heap() {
    // Never NaN here: take_extreme stops at the first one.
    if (smallest)
        std::make_heap(list.begin(), list.end(), lower);
    else
        std::make_heap(list.begin(), list.end(), higher);
    bound = list[0].value;
}

void ExtremeCandidates::replace_top(Candidate c) {
    // Down from the top, each place taking its less extreme child while that
    // is less extreme than c.
    const std::size_t n = list.size();
    std::size_t i = 0;
    for (;;) {
        const std::size_t l = 2 * i + 1;
        if (l >= n) break;
        const std::size_t r = l + 1;
        const std::size_t child = r < n && before(smallest, list[l], list[r]) ? r : l;
        if (!before(smallest, c, list[child])) break;
        list[i] = list[child];
        i = child;
    }
    list[i] = c;
    bound = list[0].value;
}

bool ExtremeCandidates::finish() {
    if (keep == 0) return true;
    if (count < keep) return false;  // the row is short of values beyond an infinity
    if (smallest)
        std::sort_heap(list.begin(), list.end(), lower);
    else
        std::sort_heap(list.begin(), list.end(), higher);
    for (int q = 1; q < keep; ++q)
        if (!before(smallest, list[static_cast<std::size_t>(q - 1)], list[static_cast<std::size_t>(q)])) return false;
    return true;
}

WindowWork::WindowWork(int nitem, WindowSizes windows, Isa isa)
    : scan(scan_extremes_for(isa)), count(count_below_for(isa)), count_lanes(tovi::count_lanes(isa)) {
    (void)nitem;
    start_candidates(windows, low, high);
    const std::size_t most = static_cast<std::size_t>(windows.near) + static_cast<std::size_t>(windows.far) + 1;
    known.reserve(2 * most);
    items.reserve(2 * most);
    queries.reserve(2 * most);
    query_item.reserve(2 * most);
    below.resize(2 * most);
    equal.resize(2 * most);
    sorted.reserve(2 * most);
    placed.reserve(2 * most + 1);
}

namespace {

// The row's items at ranks 1 .. near+1 and n-far+1 .. n into known (see
// take_row_ends); false where the row breaks a condition.
bool rank_ends(int n, const double *row, WindowSizes w, WindowWork &work, bool x) {
    start_candidates(w, work.low, work.high);
    if (!work.scan(n, row, 0, work.low, work.high)) return false;
    return take_row_ends(n, work.low, work.high, x, work);
}

}  // namespace

void start_candidates(WindowSizes w, ExtremeCandidates &low, ExtremeCandidates &high) {
    low.list.resize(list_room(low_keep(w)));
    high.list.resize(list_room(high_keep(w)));
    low.start(low_keep(w), true);
    high.start(high_keep(w), false);
}

void begin_window_items(WindowWork &work) {
    work.known.clear();
    work.items.clear();
    work.first_x = work.first_y = -1;
}

bool finish_row_ends(ExtremeCandidates &low, ExtremeCandidates &high) { return low.finish() && high.finish(); }

bool take_row_ends(int n, ExtremeCandidates &low, ExtremeCandidates &high, bool x, WindowWork &work) {
    if (!finish_row_ends(low, high)) return false;
    push_row_ends(n, low, high, x, work);
    return true;
}

void push_row_ends(int n, const ExtremeCandidates &low, const ExtremeCandidates &high, bool x, WindowWork &work) {
    if (low.keep > 0) (x ? work.first_x : work.first_y) = low.list[0].item;
    for (int q = 0; q + 1 < low.keep; ++q) {
        const int item = low.list[static_cast<std::size_t>(q)].item;
        work.known.push_back(x ? WindowItem{item, q + 1, 0} : WindowItem{item, 0, q + 1});
    }
    for (int q = 0; q + 1 < high.keep; ++q) {
        const int item = high.list[static_cast<std::size_t>(q)].item;
        work.known.push_back(x ? WindowItem{item, n - q, 0} : WindowItem{item, 0, n - q});
    }
}

void select_window_items(int n, WindowSizes w, WindowWork &work) {
    // One entry per item: an item is known from each row at most once.
    std::sort(work.known.begin(), work.known.end(),
              [](const WindowItem &a, const WindowItem &b) { return a.item < b.item; });
    const int near_last = near_window_last(w.near), far_first = n - w.far + 1;
    auto in_window = [&](int r) { return in_near_window(r, near_last) || (w.far > 0 && r >= far_first); };
    for (std::size_t q = 0; q < work.known.size(); ++q) {
        WindowItem it = work.known[q];
        if (q + 1 < work.known.size() && work.known[q + 1].item == it.item) {
            const WindowItem &other = work.known[++q];
            it.xrank = std::max(it.xrank, other.xrank);
            it.yrank = std::max(it.yrank, other.yrank);
        }
        // The item at rank 1 is in no window through that row.
        if (in_window(it.xrank) || in_window(it.yrank)) work.items.push_back(it);
    }
}

namespace {

// The places of many values by a binary search per entry among them: an
// entry v is below every value from the first one above v on. The values
// must be distinct (two items sharing a value have no fixed ranks).
bool place_by_search(int n, const double *row, WindowWork &work) {
    const int m = static_cast<int>(work.queries.size());
    work.sorted.clear();
    for (int k = 0; k < m; ++k) work.sorted.push_back({work.queries[static_cast<std::size_t>(k)], k});
    std::sort(work.sorted.begin(), work.sorted.end(),
              [](const Candidate &a, const Candidate &b) { return a.value < b.value; });
    for (int k = 1; k < m; ++k)
        if (!(work.sorted[static_cast<std::size_t>(k - 1)].value < work.sorted[static_cast<std::size_t>(k)].value))
            return false;
    // placed[p]: entries above exactly p values; equal[k]: entries equal to
    // the k-th smallest value.
    work.placed.assign(static_cast<std::size_t>(m) + 1, 0);
    std::fill(work.equal.begin(), work.equal.begin() + m, 0);
    const Candidate *s = work.sorted.data();
    for (int i = 0; i < n; ++i) {
        const double v = row[i];
        const int lo = keys_at_or_below(s, m, v, [](const Candidate &c) { return c.value; });
        ++work.placed[static_cast<std::size_t>(lo)];
        if (lo > 0 && s[lo - 1].value == v) ++work.equal[static_cast<std::size_t>(lo - 1)];
    }
    // The k-th smallest value lies above the entries placed at 0 .. k.
    int running = 0;
    for (int k = 0; k < m; ++k) {
        running += work.placed[static_cast<std::size_t>(k)];
        if (work.equal[static_cast<std::size_t>(k)] != 1) return false;
        work.below[static_cast<std::size_t>(s[k].item)] = running;
    }
    return true;
}

// The ranks that row gives the items of work.items still without one (0):
// 1 + the entries below, for values held by one entry only.
bool count_ranks(int n, const double *row, WindowWork &work, bool x) {
    work.queries.clear();
    work.query_item.clear();
    for (std::size_t q = 0; q < work.items.size(); ++q) {
        const WindowItem &it = work.items[q];
        if ((x ? it.xrank : it.yrank) != 0) continue;
        work.queries.push_back(row[it.item]);
        work.query_item.push_back(static_cast<int>(q));
    }
    const int m = static_cast<int>(work.queries.size());
    if (m == 0) return true;
    if (m <= compared_values_per_lane * work.count_lanes) {
        work.count(n, row, m, work.queries.data(), work.below.data(), work.equal.data());
        for (int k = 0; k < m; ++k)
            if (work.equal[static_cast<std::size_t>(k)] != 1) return false;
    } else if (!place_by_search(n, row, work)) {
        return false;
    }
    for (int k = 0; k < m; ++k) {
        WindowItem &it = work.items[static_cast<std::size_t>(work.query_item[static_cast<std::size_t>(k)])];
        (x ? it.xrank : it.yrank) = work.below[static_cast<std::size_t>(k)] + 1;
    }
    return true;
}

}  // namespace

bool window_ranks(int n, const double *xrow, const double *yrow, WindowSizes w, WindowWork &work) {
    begin_window_items(work);
    if (!rank_ends(n, xrow, w, work, true) || !rank_ends(n, yrow, w, work, false)) return false;
    return count_window_ranks(n, xrow, yrow, w, work);
}

bool count_row_ranks(int n, const double *row, WindowWork &work, bool x) { return count_ranks(n, row, work, x); }

int most_counted_values(const WindowWork &work) { return compared_values_per_lane * work.count_lanes; }

bool count_window_ranks(int n, const double *xrow, const double *yrow, WindowSizes w, WindowWork &work) {
    select_window_items(n, w, work);
    return count_ranks(n, xrow, work, true) && count_ranks(n, yrow, work, false);
}

}  // namespace tovi
