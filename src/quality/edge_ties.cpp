/*
 * Compares the values at places k and k + 1 in two rows and reports each size where either row
 * lacks a strict increase. The constructor gives every place to be read one slot. Each call of
 * flags clears the marks, then runs both rows through edge_values, which refills the shared slots
 * and only adds marks.
 */
#include "quality/edge_ties.h"

#include <algorithm>

namespace tovi {

EdgeTies::EdgeTies(int nitem, const int *k, int nk)
    : n_(nitem), k_(k, k + nk), slot_(static_cast<std::size_t>(nitem), -1), tied_(static_cast<std::size_t>(nk)) {
    for (int q = 0; q < nk; ++q)
        for (int p : {k[q], k[q] + 1}) {
            int &s = slot_[static_cast<std::size_t>(p)];
            // Sizes 3 and 4 both read place 4, which keeps a single slot.
            if (s < 0) {
                s = static_cast<int>(values_.size());
                values_.push_back(0.0);
            }
        }
}

void EdgeTies::edge_values(int j, const double *row, const int *rank, RowLeft left) {
    // The place of item m among the others: its rank with j's gap closed.
    const int own = rank[j];
    const int *slot = slot_.data();
    const bool by_rank = left == RowLeft::by_rank;
    for (int m = 0; m < n_; ++m) {
        if (m == j) continue;
        // With own rank 3, ranks 1, 2, 4, 5 become places 1, 2, 3, 4.
        const int s = slot[rank[m] - (rank[m] > own)];
        if (s >= 0) values_[static_cast<std::size_t>(s)] = row[by_rank ? rank[m] - 1 : m];
    }
    for (std::size_t q = 0; q < k_.size(); ++q) {
        const std::size_t p = static_cast<std::size_t>(k_[q]);
        const double inside = values_[static_cast<std::size_t>(slot[p])];
        const double outside = values_[static_cast<std::size_t>(slot[p + 1])];
        // Negated so that a NaN on either side marks the size too, as equal values do.
        if (!(inside < outside)) tied_[q] = 1;
    }
}

void EdgeTies::flags(int j, const double *xrow, const int *xrank, RowLeft xleft, const double *yrow,
                     const int *yrank, RowLeft yleft, double *out, std::size_t stride) {
    std::fill(tied_.begin(), tied_.end(), 0);
    edge_values(j, xrow, xrank, xleft);
    edge_values(j, yrow, yrank, yleft);
    for (std::size_t q = 0; q < k_.size(); ++q) out[q * stride] = tied_[q] ? 1.0 : 0.0;
}

}  // namespace tovi
