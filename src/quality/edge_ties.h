// Whether ties decide an item's neighbourhoods: at a size k, the k-th and
// the (k+1)-th nearest of the other items that are not strictly ordered
// (equal dissimilarities, or NaN) in the reference or in the embedding. The
// ranking still gives them distinct places, in the order of the rows, so
// which of them is inside N^k, and every measure read from it, would change
// with that order.
#pragma once

#include <cstddef>
#include <vector>

#include "ranking/row_ranker.h"

namespace tovi {

class EdgeTies {
  public:
    // The requested sizes k[0 .. nk-1], each 1 .. nitem - 2.
    EdgeTies(int nitem, const int *k, int nk);

    // Item j's dissimilarity rows as the ranking left them (xleft, yleft)
    // and their ranks (1 .. n): writes 1 or 0 for size k[q] to
    // out[q * stride].
    void flags(int j, const double *xrow, const int *xrank, RowLeft xleft, const double *yrow, const int *yrank,
               RowLeft yleft, double *out, std::size_t stride);

  private:
    // Marks the sizes whose edge is tied in this row.
    void edge_values(int j, const double *row, const int *rank, RowLeft left);
    int n_;
    std::vector<int> k_;
    // For each place 1 .. n - 1 that an edge reads (k and k + 1), its slot
    // in values_; -1 for the others.
    std::vector<int> slot_;
    std::vector<double> values_;
    std::vector<char> tied_;
};

}  // namespace tovi
