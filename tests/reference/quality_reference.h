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

// The mean relative rank errors from every item's rank vectors (xranks[j
// * n ...], n x n), K = 1 .. n - 2 at index K - 1: each pair's quotient
// |r_X - r_Y| / r_X (false, over N_Y^K) or / r_Y (lost, over N_X^K) in
// long double, over H(K) = n sum_{k <= K} |n - 2k + 1| / k.
struct RankErrors {
    std::vector<long double> false_nb, lost;
};
RankErrors relative_rank_errors(int n, const std::vector<int> &xranks, const std::vector<int> &yranks);

// K_max, Q_local, Q_global and mean R_NX from the summed o(K), K = 1 ..
// n - 2, as their definitions read: LCMC compared as fractions, the means
// in long double with Q_NX(n - 1) = 1.
struct Scalars {
    int k_max;
    long double q_local, q_global, mean_rnx;
};
Scalars scalars(int n, const std::vector<long long> &o);

// Whether item j's k-th and (k+1)-th nearest others, by place, are not
// strictly ordered by their dissimilarities (rows in item order) in either
// representation.
bool tied_edge(int n, int j, int k, const double *xrow, const int *xrank, const double *yrow, const int *yrank);

}  // namespace reference
