#include "entry/block_selection.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "entry/float_count_kernels.h"

namespace tovi {

#ifdef TOVI_HAVE_AVX2_KERNELS
// src/simd/avx2.cpp.
void count_floats_avx2(int, const float *, int, const float *, int *, int *, int *, int *);
void round_to_floats_avx2(int, const double *, float *, bool);
#else
constexpr CountFloats count_floats_avx2 = nullptr;
constexpr RoundToFloats round_to_floats_avx2 = nullptr;
#endif
#ifdef TOVI_HAVE_AVX512_KERNELS
// src/simd/avx512.cpp.
void count_floats_avx512(int, const float *, int, const float *, int *, int *, int *, int *);
void round_to_floats_avx512(int, const double *, float *, bool);
#else
constexpr CountFloats count_floats_avx512 = nullptr;
constexpr RoundToFloats round_to_floats_avx512 = nullptr;
#endif

namespace {

void count_floats_baseline(int n, const float *row, int m, const float *values, int *below, int *equal, int *noted,
                           int *stretches) {
    kernels::count_floats<kernels::v2d>(n, row, m, values, below, equal, noted, stretches);
}

void round_to_floats_baseline(int n, const double *row, float *out, bool stream) {
    kernels::round_to_floats<kernels::v2d>(n, row, out, stream);
}

// Up to this many values per lane of doubles are counted by comparing every
// entry with each (as window_ranks counts), more by a binary search.
constexpr int compared_values_per_lane = 4;

std::atomic<std::size_t> forced_block{0};
std::atomic<bool> forced_stream{false};

// A pass's float rows beyond this many bytes do not stay in a core's caches
// until they are counted: they are written past them.
constexpr std::size_t streamed_rows_bytes = std::size_t{4} << 20;

// The float rows start on a cache line, so that every block does (the
// blocks' starts are multiples of lane_block entries) and the widest
// vectors can stream them.
constexpr std::size_t floats_alignment = 64 / sizeof(float);
float *aligned(std::vector<float, Uninitialized<float>> &v) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(v.data());
    return v.data() + ((64 - at % 64) % 64) / sizeof(float);
}

// A value whose float more entries share than this is not settled one entry
// at a time: the item is refused and ranked in full.
constexpr int most_undecided = 64;

}  // namespace

// A thread's whole rows of a pass beyond this many bytes are made by
// blocks: the last-level cache of the machine the blocks were measured on
// (32 MiB shared by 15 cores), so from about 260 000 items on. Measured side
// by side on 15 threads (shared machine, load 5-8): at n = 10^6 blocks took
// 1.5-2.2 s for 1500 items against 2.4-2.7 s on whole rows, and on one
// thread 13.8 s against 14.2-15.3 s; at n = 20 000, 50 000 and 100 000 whole
// rows were as quick or quicker (0.30-0.43 s against 0.34-0.44 s at
// 20 000), the selection's counting on whole rows being the quicker one.
constexpr std::size_t whole_rows_in_cache = std::size_t{32} << 20;

bool BlockSelection::serves(const Representation &x, const Representation &y) {
    if (!x.fills_ranges() || !y.fills_ranges()) return false;
    if (forced_block.load(std::memory_order_relaxed) != 0) return true;
    const std::size_t whole = items_per_pass * (x.row_stride() + y.row_stride()) * sizeof(double);
    return whole > whole_rows_in_cache;
}

void force_block_entries(std::size_t entries, bool stream) {
    forced_block.store(entries, std::memory_order_relaxed);
    forced_stream.store(stream, std::memory_order_relaxed);
}

CountFloats count_floats_for(Isa isa) {
    return choose_for_isa<CountFloats>(isa, count_floats_baseline, count_floats_avx2, count_floats_avx512);
}

RoundToFloats round_to_floats_for(Isa isa) {
    return choose_for_isa<RoundToFloats>(isa, round_to_floats_baseline, round_to_floats_avx2, round_to_floats_avx512);
}

BlockSelection::BlockSelection(int nitem, WindowSizes windows)
    : nitem_(nitem),
      stride_((static_cast<std::size_t>(nitem) + lane_block - 1) / lane_block * lane_block),
      block_(forced_block.load(std::memory_order_relaxed) ? forced_block.load(std::memory_order_relaxed) : block_entries),
      windows_(windows),
      work_(nitem, windows),
      count_(count_floats_for(forced_isa())),
      round_(round_to_floats_for(forced_isa())),
      xends_(items_per_pass),
      yends_(items_per_pass),
      scanned_(items_per_pass),
      stream_(forced_stream.load(std::memory_order_relaxed) ||
              2 * items_per_pass * stride_ * sizeof(float) > streamed_rows_bytes),
      xfloats_(items_per_pass * stride_ + floats_alignment),
      yfloats_(items_per_pass * stride_ + floats_alignment),
      blocks_(items_per_pass * (block_ + lane_block)) {
    for (RowEnds &e : xends_) start_candidates(windows, e.low, e.high);
    for (RowEnds &e : yends_) start_candidates(windows, e.low, e.high);
    exact_.reserve(work_.below.size());
    rounded_.reserve(work_.below.size());
    sorted_.reserve(work_.below.size());
    placed_.reserve(2 * work_.below.size() + 1);
    noted_.resize(work_.below.size() * kernels::noted_stretches);
    stretches_.resize(work_.below.size());
}

void BlockSelection::scan_pass(const Representation &x, const Representation &y, const int *items, int count) {
    x_ = &x;
    y_ = &y;
    count_items_ = count;
    for (int k = 0; k < count; ++k) {
        items_[k] = items[k];
        start_candidates(windows_, xends_[static_cast<std::size_t>(k)].low, xends_[static_cast<std::size_t>(k)].high);
        start_candidates(windows_, yends_[static_cast<std::size_t>(k)].low, yends_[static_cast<std::size_t>(k)].high);
        scanned_[static_cast<std::size_t>(k)] = 1;
    }
    const std::size_t n = static_cast<std::size_t>(nitem_);
    for (std::size_t c0 = 0; c0 < n; c0 += block_) {
        const std::size_t c1 = std::min(stride_, c0 + block_);
        const int len = static_cast<int>(std::min(c1, n) - c0);
        for (int side = 0; side < 2; ++side) {
            const Representation &r = side == 0 ? x : y;
            std::vector<RowEnds> &ends = side == 0 ? xends_ : yends_;
            float *floats = aligned(side == 0 ? xfloats_ : yfloats_);
            // The block's rows a cache line more than a power of two apart:
            // rows 16 KiB apart would share the first-level cache's sets.
            r.fill_range(items, count, c0, c1, blocks_.data(), block_ + lane_block);
            for (int k = 0; k < count; ++k) {
                const std::size_t kk = static_cast<std::size_t>(k);
                const double *b = blocks_.data() + kk * (block_ + lane_block);
                // A NaN refuses the item: the rest of its rows is not scanned.
                if (scanned_[kk] && !work_.scan(len, b, static_cast<int>(c0), ends[kk].low, ends[kk].high))
                    scanned_[kk] = 0;
                round_(len, b, floats + kk * stride_ + c0, stream_);
            }
        }
    }
}

bool BlockSelection::window_items(int k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    if (!scanned_[kk]) return false;
    const int n = nitem_;
    begin_window_items(work_);
    if (!take_row_ends(n, xends_[kk].low, xends_[kk].high, true, work_) ||
        !take_row_ends(n, yends_[kk].low, yends_[kk].high, false, work_))
        return false;
    select_window_items(n, windows_, work_);
    return count_ranks(*x_, items_[k], aligned(xfloats_) + kk * stride_, true) &&
           count_ranks(*y_, items_[k], aligned(yfloats_) + kk * stride_, false);
}

double BlockSelection::exact_entry(const Representation &r, int item, int other) {
    const std::size_t first = static_cast<std::size_t>(other) / lane_block * lane_block;
    r.fill_range(&item, 1, first, first + lane_block, lane_, lane_block);
    return lane_[static_cast<std::size_t>(other) - first];
}

// The ranks that the row gives the items of work_.items still without one:
// 1 + the entries below, for values held by one entry only.
bool BlockSelection::count_ranks(const Representation &r, int item, const float *row, bool x) {
    exact_.clear();
    rounded_.clear();
    work_.query_item.clear();
    for (std::size_t q = 0; q < work_.items.size(); ++q) {
        const WindowItem &it = work_.items[q];
        if ((x ? it.xrank : it.yrank) != 0) continue;
        const double v = exact_entry(r, item, it.item);
        exact_.push_back(v);
        rounded_.push_back(static_cast<float>(v));
        work_.query_item.push_back(static_cast<int>(q));
    }
    const int m = static_cast<int>(exact_.size());
    if (m == 0) return true;
    if (m <= compared_values_per_lane * work_.count_lanes) {
        count_(nitem_, row, m, rounded_.data(), work_.below.data(), work_.equal.data(), noted_.data(),
               stretches_.data());
    } else {
        count_by_search(row, m);
        // Where the equal entries lie is not noted: settle reads the row.
        std::fill(stretches_.begin(), stretches_.begin() + m, kernels::noted_stretches + 1);
    }
    // The value's own entry shares its float: one such entry is the value's.
    for (int k = 0; k < m; ++k)
        if (work_.equal[static_cast<std::size_t>(k)] != 1 && !settle(r, item, row, k)) return false;
    for (int k = 0; k < m; ++k) {
        WindowItem &it = work_.items[static_cast<std::size_t>(work_.query_item[static_cast<std::size_t>(k)])];
        (x ? it.xrank : it.yrank) = work_.below[static_cast<std::size_t>(k)] + 1;
    }
    return true;
}

// The float counts of many values by a binary search per entry among their
// floats, in order: an entry f is below every float from the first one above
// f on, and equal to those just before that which hold f (several values
// may share a float).
void BlockSelection::count_by_search(const float *row, int m) {
    sorted_.clear();
    for (int k = 0; k < m; ++k) sorted_.push_back({rounded_[static_cast<std::size_t>(k)], k});
    std::sort(sorted_.begin(), sorted_.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // placed_[p], p <= m: entries with exactly p floats at or below them;
    // placed_[m + 1 + s]: entries equal to the s-th smallest float.
    placed_.assign(2 * static_cast<std::size_t>(m) + 1, 0);
    const std::pair<float, int> *s = sorted_.data();
    for (int i = 0; i < nitem_; ++i) {
        const float f = row[i];
        const int lo = keys_at_or_below(s, m, f, [](const std::pair<float, int> &e) { return e.first; });
        ++placed_[static_cast<std::size_t>(lo)];
        if (lo > 0 && s[lo - 1].first == f) ++placed_[static_cast<std::size_t>(m + lo)];
    }
    int running = 0;
    for (int q = 0; q < m; ++q) {
        running += placed_[static_cast<std::size_t>(q)];
        work_.below[static_cast<std::size_t>(s[q].second)] = running;
    }
    // Entries equal to a float were counted at the last value holding it.
    for (int q = m - 1, held = 0; q >= 0; --q) {
        if (q == m - 1 || s[q].first != s[q + 1].first) held = placed_[static_cast<std::size_t>(m + 1 + q)];
        work_.equal[static_cast<std::size_t>(s[q].second)] = held;
    }
}

// Value k's count on the doubles: the entries that share its float are made
// once more and compared as they are.
bool BlockSelection::settle(const Representation &r, int item, const float *row, int k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    if (work_.equal[kk] > most_undecided) return false;
    const float f = rounded_[kk];
    const double v = exact_[kk];
    int below = work_.below[kk], equal = 0;
    auto settle_in = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (row[i] == f) {
                const double e = exact_entry(r, item, i);
                below += e < v;
                equal += e == v;
            }
    };
    if (stretches_[kk] <= kernels::noted_stretches) {
        for (int s = 0; s < stretches_[kk]; ++s) {
            const int from = noted_[kk * kernels::noted_stretches + static_cast<std::size_t>(s)] * kernels::float_stretch;
            settle_in(from, std::min(nitem_, from + kernels::float_stretch));
        }
    } else {
        settle_in(0, nitem_);
    }
    if (equal != 1) return false;
    work_.below[kk] = below;
    return true;
}

}  // namespace tovi
