// Each item's k nearest other items in the reference and in the embedding,
// as lists: N_X^k(j) and N_Y^k(j) of the quality measures, over the same
// ranking, for a reader who asks which items an item lost or gained.
//
// In: an item's two rank vectors (permutations of 1 .. n, as rank_row gives
// them), or its window items when the item holds rank 1 in both rows. Out:
// the items at places 1 .. k of each row, nearest first, 0-based; the place
// of item m in item j's row is rank[m] - (rank[m] > rank[j]), as quality.h
// reads it, so that ties keep the ranking's fixed order and a list holds
// exactly the neighbourhood the measures count.
#pragma once

#include <cstddef>
#include <vector>

#include "ranking/item_worker.h"
#include "ranking/window_ranks.h"

namespace tovi {

// Item j's k nearest by its rank vector into out[0 .. k): the other item at
// place p into out[p - 1].
void nearest_from_ranks(int nitem, int j, const int *rank, int k, int *out);

// The same from j's window items (j at rank 1 of the row, every item at
// ranks 2 .. k + 1 among them): the item of rank r into out[r - 2]. x
// chooses the reference's ranks, else the embedding's.
void nearest_from_window(const std::vector<WindowItem> &items, int k, bool x, int *out);

// One thread's share of the lists: result row r (the item of slot r) at
// xout[r * k ..] and yout[r * k ..]; either may be NULL (not written).
// Workers of one loop write disjoint rows.
class NearestWorker final : public ItemWorker {
  public:
    NearestWorker(int nitem, int k, int *xout, int *yout, const Routes &routes);
    void item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) override;

  private:
    int *row_of(int *out, int slot) const {
        return out != nullptr ? out + static_cast<std::size_t>(slot) * static_cast<std::size_t>(k_) : nullptr;
    }

    int nitem_, k_;
    int *xout_, *yout_;
    WindowSizes windows_;
    bool select_;
    WindowWork window_work_;
    std::vector<int> xrank_, yrank_;
};

}  // namespace tovi
