#include "ranking/reference_side.h"

#include <algorithm>
#include <cstddef>

namespace tovi {

void ReferenceSide::reset(int item, const double *row) {
    item_ = item;
    row_ = row;
    scanned_ = false;
    ranked_ = false;
}

bool ReferenceSide::ends(int nitem, WindowSizes w, ScanExtremes scan, const ExtremeCandidates **low,
                         const ExtremeCandidates **high) {
    if (!scanned_) {
        // As window_ranks makes the reference's ends for itself.
        start_candidates(w, low_, high_);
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

bool window_ranks_against(int nitem, ReferenceSide &x, const double *yrow, WindowSizes w, WindowWork &work) {
    const ExtremeCandidates *xlow = nullptr, *xhigh = nullptr;
    if (!x.ends(nitem, w, work.scan, &xlow, &xhigh)) return false;
    begin_window_items(work);
    push_row_ends(nitem, *xlow, *xhigh, true, work);
    start_candidates(w, work.low, work.high);
    if (!work.scan(nitem, yrow, 0, work.low, work.high) || !take_row_ends(nitem, work.low, work.high, false, work))
        return false;
    return count_window_ranks(nitem, x.row(), yrow, w, work);
}

}  // namespace tovi
