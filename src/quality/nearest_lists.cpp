#include "quality/nearest_lists.h"

namespace tovi {

void nearest_from_ranks(int nitem, int j, const int *rank, int k, int *out) {
    const int own = rank[j];
    for (int m = 0; m < nitem; ++m) {
        if (m == j) continue;
        const int place = rank[m] - (rank[m] > own);
        if (place <= k) out[place - 1] = m;
    }
}

void nearest_from_window(const std::vector<WindowItem> &items, int k, bool x, int *out) {
    for (const WindowItem &it : items) {
        const int rank = x ? it.xrank : it.yrank;
        // Rank 0: an item in the other row's window alone, beyond this
        // row's (its rank there counted, never below k + 2).
        if (rank >= 2 && rank <= k + 1) out[rank - 2] = it.item;
    }
}

// The selection serves the rows whose values up to rank k + 1 occur once
// each (ranking/window_ranks.h): their items at ranks 2 .. k + 1 are fixed.
NearestWorker::NearestWorker(int nitem, int k, int *xout, int *yout, const Routes &routes)
    : ItemWorker(routes),
      nitem_(nitem),
      k_(k),
      xout_(xout),
      yout_(yout),
      windows_{k, 0},
      select_(windows_are_small(nitem, windows_, routes)),
      window_work_(select_ ? nitem : 0, select_ ? windows_ : WindowSizes{}, routes.isa),
      xrank_(static_cast<std::size_t>(nitem)),
      yrank_(static_cast<std::size_t>(nitem)) {}

void NearestWorker::item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) {
    int *const x = row_of(xout_, slot);
    int *const y = row_of(yout_, slot);
    if (select_ && window_ranks(nitem_, xrow, yrow, windows_, window_work_) && window_work_.first_x == item &&
        window_work_.first_y == item) {
        if (x != nullptr) nearest_from_window(window_work_.items, k_, true, x);
        if (y != nullptr) nearest_from_window(window_work_.items, k_, false, y);
        return;
    }
    if (x != nullptr) {
        ranker.rank(xrow, xrank_.data());
        nearest_from_ranks(nitem_, item, xrank_.data(), k_, x);
    }
    if (y != nullptr) {
        ranker.rank(yrow, yrank_.data());
        nearest_from_ranks(nitem_, item, yrank_.data(), k_, y);
    }
}

}  // namespace tovi
