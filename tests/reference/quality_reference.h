// The quality measures written out from their definitions, one K and one
// pair of items at a time, as slowly as that reads. The fast computation in
// src/quality is checked against it.
#pragma once

#include <vector>

namespace reference {

// Item j's row without j itself: m's place among the other n - 1 items, in
// the order of rank (a permutation of 1 .. n), found by listing the others
// from nearest to farthest. Entry j is 0.
std::vector<int> places(int n, int j, const int *rank);

// t_j(K), c_j(K), o_j(K) for K = 1 .. n - 2, at index K - 1.
struct ItemSums {
    std::vector<long long> t, c, o;
};
ItemSums item_sums(int n, int j, const int *xrank, const int *yrank);

// The measures from sums over all n items, each formula as written, in
// floating point.
struct Curves {
    std::vector<double> trust, cont, qnx, rnx, lcmc;
    double auc;  // over all K = 1 .. n - 2
};
double norm(int n, int k);  // G(K)
Curves curves(int n, const std::vector<long long> &t, const std::vector<long long> &c,
              const std::vector<long long> &o);

}  // namespace reference
