#include "reference/quality_reference.h"

#include <algorithm>
#include <numeric>

namespace reference {

std::vector<int> places(int n, int j, const int *rank) {
    std::vector<int> others;
    for (int m = 0; m < n; ++m)
        if (m != j) others.push_back(m);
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
        const double rnx = ((N - 1) * q - K) / (N - 1 - K);
        r.trust.push_back(1 - 2 * static_cast<double>(t[k - 1]) / norm(n, k));
        r.cont.push_back(1 - 2 * static_cast<double>(c[k - 1]) / norm(n, k));
        r.qnx.push_back(q);
        r.rnx.push_back(rnx);
        r.lcmc.push_back(q - K / (N - 1));
        area += rnx / K;
        weights += 1 / K;
    }
    r.auc = area / weights;
    return r;
}

}  // namespace reference
