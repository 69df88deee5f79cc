/*
 * Holds one item's reference row and works out its ends, its full ranks and the ranks of single
 * items on first request, so that later embeddings read the stored result. reset must come before
 * the other calls for an item, since it sets the row and drops the earlier results.
 * window_ranks_against joins this side with one embedding's row: it gathers both rows' ends,
 * selects the window items, then ranks them in the reference row and last in yrow.
 */
#include "ranking/reference_side.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tovi {

void ReferenceSide::reset(int item, const double *row) {
    item_ = item;
    row_ = row;
    scanned_ = false;
    ranked_ = false;
    // Only the slots taken are emptied, so the cost follows the items kept and the table keeps its
    // size for the next item.
    for (std::size_t slot : used_) counted_[slot] = Counted{};
    used_.clear();
}

bool ReferenceSide::ends(int nitem, WindowSizes w, ScanExtremes scan, const ExtremeCandidates **low,
                         const ExtremeCandidates **high) {
    if (!scanned_) {
        // As window_ranks makes the reference's ends for itself.
        start_candidates(w, low_, high_);
        // A failure is stored like a success, so a row that breaks a condition is scanned once and
        // refused to each later caller.
        ends_ok_ = scan(nitem, row_, 0, low_, high_) && finish_row_ends(low_, high_);
        scanned_ = true;
    }
    *low = &low_;
    *high = &high_;
    return ends_ok_;
}

const int *ReferenceSide::ranks(RowRanker &ranker) {
    if (!ranked_) {
        const std::size_t n = static_cast<std::size_t>(ranker.nitem());
        copy_.resize(n);
        rank_.resize(n);
        std::copy(row_, row_ + n, copy_.begin());
        left_ = ranker.rank(copy_.data(), rank_.data());
        ranked_ = true;
    }
    return rank_.data();
}

namespace {
std::size_t first_slot(int item, std::size_t slots) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(item) * std::uint64_t{0x9E3779B97F4A7C15};
    // The mask stands for a remainder only because slots is a power of two. With 64 slots, item 0
    // starts at slot 0 and item 1 at slot 52.
    return static_cast<std::size_t>(mixed >> 20) & (slots - 1);
}
}  // namespace

int ReferenceSide::rank_of(int item) const {
    if (counted_.empty()) return -1;
    // The search ends because at least half the slots are free.
    for (std::size_t slot = first_slot(item, counted_.size());; slot = (slot + 1) & (counted_.size() - 1)) {
        if (counted_[slot].item == item) return counted_[slot].rank;
        if (counted_[slot].item < 0) return -1;
    }
}

void ReferenceSide::keep(int item, int rank) {
    // 64 slots take 32 items; the 33rd gives 66 > 64 and doubles the table. The nested calls below
    // find room and don't grow it again.
    if (2 * (used_.size() + 1) > counted_.size()) {
        // Twice the slots, the kept items placed again.
        std::vector<Counted> old(std::max<std::size_t>(64, 2 * counted_.size()));
        old.swap(counted_);
        used_.clear();
        for (const Counted &c : old)
            if (c.item >= 0) keep(c.item, c.rank);
    }
    std::size_t slot = first_slot(item, counted_.size());
    while (counted_[slot].item >= 0) slot = (slot + 1) & (counted_.size() - 1);
    counted_[slot] = {item, rank};
    used_.push_back(slot);
}

bool ReferenceSide::rank_window_items(int nitem, WindowWork &work) {
    // The items' places kept from an earlier embedding; the others to count.
    pending_.clear();
    values_.clear();
    for (std::size_t q = 0; q < work.items.size(); ++q) {
        WindowItem &it = work.items[q];
        if (it.xrank != 0) continue;
        const int rank = used_.empty() ? -1 : rank_of(it.item);
        // A kept 0 means a value held more than once, which settles the answer without counting.
        if (rank == 0) return false;
        if (rank > 0) {
            it.xrank = rank;
        } else {
            pending_.push_back(static_cast<int>(q));
            values_.push_back(row_[it.item]);
        }
    }
    // Each value counted on its own merit, in as many calls of the count as
    // it takes: a value's count does not depend on the others counted with it.
    const int most = most_counted_values(work);
    below_.resize(static_cast<std::size_t>(most));
    equal_.resize(static_cast<std::size_t>(most));
    bool served = true;
    for (std::size_t first = 0; first < pending_.size(); first += static_cast<std::size_t>(most)) {
        const int m = static_cast<int>(std::min(pending_.size() - first, static_cast<std::size_t>(most)));
        work.count(nitem, row_, m, values_.data() + first, below_.data(), equal_.data());
        for (int k = 0; k < m; ++k) {
            WindowItem &it = work.items[static_cast<std::size_t>(pending_[first + static_cast<std::size_t>(k)])];
            const std::size_t at = static_cast<std::size_t>(k);
            // With 4 entries below and 1 equal the rank is 5; with 2 equal it is 0. The loop goes
            // on after a 0, so every pending item is kept.
            it.xrank = equal_[at] == 1 ? below_[at] + 1 : 0;
            keep(it.item, it.xrank);
            served = served && it.xrank != 0;
        }
    }
    return served;
}

bool window_ranks_against(int nitem, ReferenceSide &x, const double *yrow, WindowSizes w, WindowWork &work) {
    const ExtremeCandidates *xlow = nullptr, *xhigh = nullptr;
    if (!x.ends(nitem, w, work.scan, &xlow, &xhigh)) return false;
    begin_window_items(work);
    push_row_ends(nitem, *xlow, *xhigh, true, work);
    start_candidates(w, work.low, work.high);
    if (!work.scan(nitem, yrow, 0, work.low, work.high) || !take_row_ends(nitem, work.low, work.high, false, work))
        return false;
    select_window_items(nitem, w, work);
    // yrow is counted only once every selected item has a reference rank.
    return x.rank_window_items(nitem, work) && count_row_ranks(nitem, yrow, work, false);
}

}  // namespace tovi
