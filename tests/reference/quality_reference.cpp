/*
 * Derives neighbourhood quality figures from pairs of rank vectors. Each vector is first turned
 * into places that leave the item itself out, and item_sums compares the two sets of places for
 * one item. Its results, added up over all items by the caller, are the input of curves and
 * scalars, while relative_rank_errors works on the rank vectors directly. The figures need n of at
 * least 3, so that at least one K exists.
 */
#include "reference/quality_reference.h"

#include <algorithm>
#include <numeric>

namespace reference {

std::vector<int> places(int n, int j, const int *rank) {
    std::vector<int> others;
    for (int m = 0; m < n; ++m)
        if (m != j) others.push_back(m);
    // Sorting the others by rank closes the gap that j leaves: for j = 0 and ranks {2, 1, 3} the
    // places are {0, 1, 2}. The ranks are distinct, so the order is unique.
    std::sort(others.begin(), others.end(), [&](int a, int b) { return rank[a] < rank[b]; });
    std::vector<int> place(n, 0);
    for (int p = 0; p < n - 1; ++p) place[others[p]] = p + 1;
    return place;
}

ItemSums item_sums(int n, int j, const int *xrank, const int *yrank) {
    const std::vector<int> rx = places(n, j, xrank);
    const std::vector<int> ry = places(n, j, yrank);
    ItemSums s;
    for (int k = 1; k <= n - 2; ++k) {
        long long t = 0, c = 0, o = 0;
        for (int m = 0; m < n; ++m) {
            if (m == j) continue;
            const bool in_x = rx[m] <= k;
            const bool in_y = ry[m] <= k;
            // An item at place 5 in x and place 2 in y is a false neighbour for k = 3 and adds 5 -
            // 3 = 2 to t; c does the same with the two sides exchanged.
            if (in_y && !in_x) t += rx[m] - k;
            if (in_x && !in_y) c += ry[m] - k;
            if (in_x && in_y) ++o;
        }
        s.t.push_back(t);
        s.c.push_back(c);
        s.o.push_back(o);
    }
    return s;
}

double norm(int n, int k) {
    // Doubles keep the triple product out of int arithmetic. For n = 10, k = 3 takes the first
    // form, 30 * 10 = 300, and k = 5 the second, 50 * 4 = 200.
    const double N = n, K = k;
    return 2 * k < n ? N * K * (2 * N - 3 * K - 1) : N * (N - K) * (N - K - 1);
}

Curves curves(int n, const std::vector<long long> &t, const std::vector<long long> &c,
              const std::vector<long long> &o) {
    Curves r;
    double area = 0, weights = 0;
    for (int k = 1; k <= n - 2; ++k) {
        const double K = k, N = n;
        const double q = static_cast<double>(o[k - 1]) / (K * N);
        // Rescales q so that the overlap expected by chance, K / (N - 1), maps to 0 and full
        // overlap maps to 1.
        const double rnx = ((N - 1) * q - K) / (N - 1 - K);
        r.trust.push_back(1 - 2 * static_cast<double>(t[k - 1]) / norm(n, k));
        r.cont.push_back(1 - 2 * static_cast<double>(c[k - 1]) / norm(n, k));
        r.qnx.push_back(q);
        r.rnx.push_back(rnx);
        r.lcmc.push_back(q - K / (N - 1));
        area += rnx / K;
        weights += 1 / K;
    }
    // A mean weighted by 1 / K, so small neighbourhoods count for more than large ones.
    r.auc = area / weights;
    return r;
}

RankErrors relative_rank_errors(int n, const std::vector<int> &xranks, const std::vector<int> &yranks) {
    RankErrors r;
    long double h = 0;
    std::vector<long double> false_sum(n - 2, 0), lost_sum(n - 2, 0);
    for (int j = 0; j < n; ++j) {
        const std::vector<int> rx = places(n, j, &xranks[j * n]);
        const std::vector<int> ry = places(n, j, &yranks[j * n]);
        for (int k = 1; k <= n - 2; ++k)
            for (int m = 0; m < n; ++m) {
                if (m == j) continue;
                const long double diff = rx[m] > ry[m] ? rx[m] - ry[m] : ry[m] - rx[m];
                // The divisor is at least 1, because only j itself has place 0 and it was skipped
                // above.
                if (ry[m] <= k) false_sum[k - 1] += diff / rx[m];
                if (rx[m] <= k) lost_sum[k - 1] += diff / ry[m];
            }
    }
    for (int k = 1; k <= n - 2; ++k) {
        const int d = n - 2 * k + 1;
        // h is a running sum, so k must ascend; the factor n is applied only in the divisions
        // below. For n = 5 it is 4 after k = 1 and 4 + 2 / 2 = 5 after k = 2.
        h += static_cast<long double>(d < 0 ? -d : d) / k;
        r.false_nb.push_back(false_sum[k - 1] / (n * h));
        r.lost.push_back(lost_sum[k - 1] / (n * h));
    }
    return r;
}

Scalars scalars(int n, const std::vector<long long> &o) {
    // LCMC(K) = a / b with a = (n - 1) o(K) - n K^2, b = K n (n - 1).
    auto numerator = [&](int k) { return static_cast<__int128>(n - 1) * o[k - 1] - static_cast<__int128>(n) * k * k; };
    // The search starts from K = 1 and moves only on a strictly larger LCMC, so the smallest K
    // wins a tie. Cross-multiplying by the positive K values avoids rounding; the common factor n
    // (n - 1) drops out.
    Scalars s{1, 0, 0, 0};
    for (int k = 2; k <= n - 2; ++k)
        if (numerator(k) * s.k_max > numerator(s.k_max) * k) s.k_max = k;
    std::vector<long double> qnx;
    for (int k = 1; k <= n - 2; ++k) qnx.push_back(static_cast<long double>(o[k - 1]) / (static_cast<long double>(k) * n));
    qnx.push_back(1);  // K = n - 1
    for (int k = 1; k <= s.k_max; ++k) s.q_local += qnx[k - 1];
    s.q_local /= s.k_max;
    for (int k = s.k_max + 1; k <= n - 1; ++k) s.q_global += qnx[k - 1];
    // k_max is at most n - 2, so this divisor is at least 1.
    s.q_global /= n - 1 - s.k_max;
    for (int k = 1; k <= n - 2; ++k) s.mean_rnx += ((n - 1) * qnx[k - 1] - k) / (n - 1 - k);
    s.mean_rnx /= n - 2;
    return s;
}

bool tied_edge(int n, int j, int k, const double *xrow, const int *xrank, const double *yrow, const int *yrank) {
    auto tied = [&](const double *row, const int *rank) {
        const std::vector<int> place = places(n, j, rank);
        double inside = 0, outside = 0;
        for (int m = 0; m < n; ++m) {
            if (m == j) continue;
            if (place[m] == k) inside = row[m];
            if (place[m] == k + 1) outside = row[m];
        }
        // Written as a negation so that a NaN on either side counts as tied. k must lie in 1 .. n
        // - 2, or one of the two places is not found and its initial 0 is compared instead.
        return !(inside < outside);
    };
    return tied(xrow, xrank) || tied(yrow, yrank);
}

}  // namespace reference
