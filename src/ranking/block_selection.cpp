#include "ranking/block_selection.h"

#include <algorithm>

#include "common/dispatch.h"

namespace tovi {

// ranking/isa_kernels.cpp, once per instruction set.
TOVI_KERNEL_VERSIONS(NewBlockCounts, new_block_counts)

BlockCounts::~BlockCounts() = default;

namespace {
// Passes in a row on whole rows after which the blocks' rows are released.
constexpr int whole_passes_to_release = 8;
}  // namespace

std::unique_ptr<BlockCounts> block_counts_for(Isa isa, int rows) {
    return std::unique_ptr<BlockCounts>(new_block_counts_for(isa)(rows));
}

// A thread's whole rows of a pass beyond this many bytes are taken in tiles
// by blocks: from about 65 000 items on. Measured with `tovi_bench
// crossover` (k = 10 near, 50-D against 2-D, one thread, items through the
// loop on panels made beforehand, whole rows against tiles forced,
// alternated, two runs, load 5-7): tiles took 1.25-1.27x the whole rows'
// time at n = 5000, 1.06-1.11x at 2·10^4, 1.12x at 3·10^4, 0.87-1.06x at
// 5·10^4, 0.68-0.93x at 10^5 and 0.61-0.79x at 2.5·10^5. Before the tiles
// (passes of eight items by blocks), the last-level cache (32 MiB) was the
// bound, and at n = 10^6 on 15 threads blocks took 1.5-2.2 s for 1500 items
// against 2.4-2.7 s on whole rows.
constexpr std::size_t whole_rows_in_cache = std::size_t{8} << 20;

bool BlockSelection::serves(const Representation &x, const Representation &y, const Routes &routes) {
    if (!x.fills_ranges() || !y.fills_ranges()) return false;
    if (routes.entries_per_block != 0) return true;
    const std::size_t whole = items_per_pass * (x.row_stride() + y.row_stride()) * sizeof(double);
    return whole > whole_rows_in_cache;
}

BlockSelection::BlockSelection(int nitem, WindowSizes windows, const Routes &routes)
    : nitem_(nitem),
      block_(routes.entries_per_block != 0 ? routes.entries_per_block : block_entries),
      windows_(windows),
      work_(nitem, windows, routes.isa),
      counts_(block_counts_for(routes.isa, items_per_tile)),
      xends_(items_per_tile),
      yends_(items_per_tile),
      taken_(items_per_tile),
      xcounted_(items_per_tile),
      ycounted_(items_per_tile),
      blocks_(items_per_tile * (block_ + lane_block)) {
    for (RowEnds &e : xends_) start_candidates(windows, e.low, e.high);
    for (RowEnds &e : yends_) start_candidates(windows, e.low, e.high);
    const std::size_t most = static_cast<std::size_t>(windows.near) + static_cast<std::size_t>(windows.far);
    for (std::vector<Counted> *side : {&xcounted_, &ycounted_})
        for (Counted &c : *side) {
            c.values.reserve(most);
            c.items.reserve(most);
            c.below.reserve(most + 1);
            c.equal.reserve(most + 1);
            c.by_item.reserve(most);
        }
    chosen_.reserve(most);
    order_.reserve(most);
}

void BlockSelection::make_rows(const Representation &r, std::vector<RowEnds> *scan, bool count) {
    const std::size_t n = static_cast<std::size_t>(nitem_);
    const std::size_t stride = (n + lane_block - 1) / lane_block * lane_block;
    // Only the items still taken, so that a refused one costs no more.
    int items[items_per_tile], at[items_per_tile], live = 0;
    for (int k = 0; k < count_items_; ++k)
        if (taken_[static_cast<std::size_t>(k)]) {
            items[live] = items_[k];
            at[live++] = k;
        }
    for (std::size_t c0 = 0; c0 < n && live > 0; c0 += block_) {
        const std::size_t c1 = std::min(stride, c0 + block_);
        const int len = static_cast<int>(std::min(c1, n) - c0);
        // The block's rows a cache line more than a power of two apart:
        // rows 16 KiB apart would share the first-level cache's sets.
        r.fill_range(items, live, c0, c1, blocks_.data(), block_ + lane_block);
        int still = 0;
        for (int j = 0; j < live; ++j) {
            const int k = at[j];
            const std::size_t kk = static_cast<std::size_t>(k);
            const double *b = blocks_.data() + static_cast<std::size_t>(j) * (block_ + lane_block);
            // A NaN refuses the item: the rest of its rows is not made.
            if (scan && !work_.scan(len, b, static_cast<int>(c0), (*scan)[kk].low, (*scan)[kk].high)) {
                taken_[kk] = 0;
                continue;
            }
            if (count) counts_->count(k, len, b, static_cast<int>(c0));
            items[still] = items[j];
            at[still++] = k;
        }
        live = still;
    }
}

double BlockSelection::exact_entry(const Representation &r, int item, int other) {
    const std::size_t first = static_cast<std::size_t>(other) / lane_block * lane_block;
    r.fill_range(&item, 1, first, first + lane_block, lane_, lane_block);
    return lane_[static_cast<std::size_t>(other) - first];
}

void BlockSelection::start_counts(const Representation &r, int k, std::vector<int> &items, Counted &c) {
    const std::size_t kk = static_cast<std::size_t>(k);
    order_.clear();
    for (int other : items) {
        const double v = exact_entry(r, items_[k], other);
        // The row holds a NaN: it is refused (its scan would stop there).
        if (v != v) {
            taken_[kk] = 0;
            return;
        }
        order_.push_back({v, other});
    }
    std::sort(order_.begin(), order_.end(),
              [](const std::pair<double, int> &a, const std::pair<double, int> &b) { return a.first < b.first; });
    const std::size_t m = order_.size();
    c.values.resize(m);
    c.items.resize(m);
    c.below.resize(m + 1);
    c.equal.resize(m + 1);
    c.by_item.resize(m);
    for (std::size_t q = 0; q < m; ++q) {
        c.values[q] = order_[q].first;
        c.items[q] = order_[q].second;
        c.by_item[q] = {order_[q].second, static_cast<int>(q)};
    }
    std::sort(c.by_item.begin(), c.by_item.end());
    counts_->start(k, static_cast<int>(m), c.values.data(), c.items.data(), c.below.data(), c.equal.data());
}

void BlockSelection::scan_pass(const Representation &x, const Representation &y, const int *items, int count) {
    count_items_ = count;
    for (int k = 0; k < count; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        items_[k] = items[k];
        start_candidates(windows_, xends_[kk].low, xends_[kk].high);
        start_candidates(windows_, yends_[kk].low, yends_[kk].high);
        taken_[kk] = 1;
    }
    const int n = nitem_;
    // The y rows' extremes, then the x entries of their window items to count.
    make_rows(y, &yends_, false);
    for (int k = 0; k < count; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        if (!taken_[kk]) continue;
        RowEnds &e = yends_[kk];
        if (!finish_row_ends(e.low, e.high)) {
            taken_[kk] = 0;
            continue;
        }
        chosen_.clear();
        for (int q = 1; q + 1 < e.low.keep; ++q) chosen_.push_back(e.low.list[static_cast<std::size_t>(q)].item);
        for (int q = 0; q + 1 < e.high.keep; ++q) chosen_.push_back(e.high.list[static_cast<std::size_t>(q)].item);
        start_counts(x, k, chosen_, xcounted_[kk]);
    }
    // The x rows, scanned and counted.
    make_rows(x, &xends_, true);
    for (int k = 0; k < count; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        if (!taken_[kk]) continue;
        counts_->finish(k);
        RowEnds &e = xends_[kk];
        if (!finish_row_ends(e.low, e.high)) {
            taken_[kk] = 0;
            continue;
        }
        // The x rows' window items that no y window holds: their y entries
        // are counted.
        begin_window_items(work_);
        push_row_ends(n, e.low, e.high, true, work_);
        push_row_ends(n, yends_[kk].low, yends_[kk].high, false, work_);
        select_window_items(n, windows_, work_);
        chosen_.clear();
        for (const WindowItem &it : work_.items)
            if (it.yrank == 0) chosen_.push_back(it.item);
        start_counts(y, k, chosen_, ycounted_[kk]);
    }
    // The y rows again, counted.
    make_rows(y, nullptr, true);
    for (int k = 0; k < count; ++k)
        if (taken_[static_cast<std::size_t>(k)]) counts_->finish(k);
}

// The ranks still 0 (x or y) in work_.items from the counts: 1 + the entries
// below, for values held by one entry only. Every such item was counted.
bool BlockSelection::take_counts(const Counted &c, bool x) {
    auto next = c.by_item.begin();
    for (WindowItem &it : work_.items) {
        int &rank = x ? it.xrank : it.yrank;
        if (rank != 0) continue;
        while (next != c.by_item.end() && next->first < it.item) ++next;
        if (next == c.by_item.end() || next->first != it.item) return false;  // never: every one is counted
        const std::size_t q = static_cast<std::size_t>(next->second);
        if (c.equal[q] != 1) return false;
        rank = c.below[q] + 1;
    }
    return true;
}

bool BlockSelection::window_items(int k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    if (!taken_[kk]) return false;
    const int n = nitem_;
    begin_window_items(work_);
    push_row_ends(n, xends_[kk].low, xends_[kk].high, true, work_);
    push_row_ends(n, yends_[kk].low, yends_[kk].high, false, work_);
    select_window_items(n, windows_, work_);
    return take_counts(xcounted_[kk], true) && take_counts(ycounted_[kk], false);
}

BlockSelection &TilePasses::blocks() {
    if (!blocks_) blocks_ = std::make_unique<BlockSelection>(nitem_, windows_, routes_);
    return *blocks_;
}

void TilePasses::passed(bool by_blocks, int count, int refused) {
    if (by_blocks) {
        // More than one refusal in a pass's worth of whole rows: the data
        // have ties or NaN that the route cannot pass, and whole rows serve
        // them better.
        whole_rows_ = refused * items_per_pass > std::max(count, items_per_pass);
        return;
    }
    // Whole rows again while they serve refused items; after a run of such
    // passes the data are taken to be full of ties, and the blocks' memory
    // is given back.
    whole_rows_ = refused > 0;
    whole_passes_ = whole_rows_ ? whole_passes_ + 1 : 0;
    if (whole_passes_ >= whole_passes_to_release) blocks_.reset();
}

void TilePasses::rows_alone(const Representation &x, const Representation &y, int item, double *&xrow,
                            double *&yrow) {
    if (xone_.empty()) {
        xone_.resize(x.row_stride());
        yone_.resize(y.row_stride());
    }
    x.fill(&item, 1, xone_.data(), x.row_stride());
    y.fill(&item, 1, yone_.data(), y.row_stride());
    xrow = xone_.data();
    yrow = yone_.data();
}

}  // namespace tovi
