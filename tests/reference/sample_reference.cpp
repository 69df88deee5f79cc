#include "reference/sample_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "reference/quality_reference.h"

namespace reference {

namespace {

long double mean_of(const std::vector<long double> &v) {
    long double s = 0;
    for (long double x : v) s += x;
    return s / v.size();
}

long double se_of(const std::vector<long double> &v, int n) {
    const long double m = v.size(), mean = mean_of(v);
    long double s2 = 0;
    for (long double x : v) s2 += (x - mean) * (x - mean);
    s2 /= m - 1;
    return std::sqrt((1 - m / n) * s2 / m);
}

}  // namespace

SampleEstimates sample_estimates(int n, const std::vector<int> &items, const std::vector<int> &xranks,
                                 const std::vector<int> &yranks) {
    const int last = n - 2;
    std::vector<long double> h(last);
    long double hk = 0;
    for (int k = 1; k <= last; ++k) {
        hk += static_cast<long double>(std::abs(n - 2 * k + 1)) / k;
        h[k - 1] = hk;
    }
    // values[measure][K - 1][sampled item]
    std::vector<std::vector<std::vector<long double>>> values(7, std::vector<std::vector<long double>>(last));
    std::vector<std::vector<long double>> qnx_of_item;  // per sampled item, K = 1 .. n - 1
    std::vector<long double> auc, mean_rnx;
    std::vector<long long> o_total(last, 0);
    for (int j : items) {
        const ItemSums s = item_sums(n, j, &xranks[j * n], &yranks[j * n]);
        const std::vector<int> rx = places(n, j, &xranks[j * n]), ry = places(n, j, &yranks[j * n]);
        std::vector<long double> qnx;
        long double area = 0, weights = 0, rsum = 0;
        for (int k = 1; k <= last; ++k) {
            const long double K = k, N = n, g = norm(n, k) / n;
            long double f = 0, l = 0;
            for (int m = 0; m < n; ++m) {
                if (m == j) continue;
                const long double diff = std::abs(rx[m] - ry[m]);
                if (ry[m] <= k) f += diff / rx[m];
                if (rx[m] <= k) l += diff / ry[m];
            }
            const long double q = s.o[k - 1] / K;
            const long double r = ((N - 1) * q - K) / (N - 1 - K);
            values[0][k - 1].push_back(1 - 2 * s.t[k - 1] / g);
            values[1][k - 1].push_back(1 - 2 * s.c[k - 1] / g);
            values[2][k - 1].push_back(q);
            values[3][k - 1].push_back(r);
            values[4][k - 1].push_back(q - K / (N - 1));
            values[5][k - 1].push_back(f / h[k - 1]);
            values[6][k - 1].push_back(l / h[k - 1]);
            qnx.push_back(q);
            o_total[k - 1] += s.o[k - 1];
            area += r / K;
            weights += 1 / K;
            rsum += r;
        }
        qnx.push_back(1);  // K = n - 1
        qnx_of_item.push_back(qnx);
        auc.push_back(area / weights);
        mean_rnx.push_back(rsum / last);
    }
    SampleEstimates e;
    for (int c = 0; c < 7; ++c)
        for (int k = 1; k <= last; ++k) {
            e.curve[c].push_back(mean_of(values[c][k - 1]));
            e.se[c].push_back(se_of(values[c][k - 1], n));
        }
    // K_max: the smallest K with the largest mean LCMC, compared exactly:
    // m K n (n - 1) LCMC = n ((n - 1) sum o - m K^2) / ... as fractions over K.
    const long long m = static_cast<long long>(items.size());
    auto numerator = [&](int k) { return static_cast<__int128>(n - 1) * o_total[k - 1] - static_cast<__int128>(m) * k * k; };
    int best = 1;
    for (int k = 2; k <= last; ++k)
        if (numerator(k) * best > numerator(best) * k) best = k;
    std::vector<long double> local, global;
    for (const std::vector<long double> &qnx : qnx_of_item) {
        long double a = 0, b = 0;
        for (int k = 1; k <= best; ++k) a += qnx[k - 1];
        for (int k = best + 1; k <= n - 1; ++k) b += qnx[k - 1];
        local.push_back(a / best);
        global.push_back(b / (n - 1 - best));
    }
    e.scalar[0] = mean_of(auc), e.scalar_se[0] = se_of(auc, n);
    e.scalar[1] = mean_of(mean_rnx), e.scalar_se[1] = se_of(mean_rnx, n);
    e.scalar[2] = best, e.scalar_se[2] = NAN;
    e.scalar[3] = mean_of(local), e.scalar_se[3] = se_of(local, n);
    e.scalar[4] = mean_of(global), e.scalar_se[4] = se_of(global, n);
    return e;
}

std::vector<int> sample_draw(int n, int m, unsigned long long seed) {
    std::vector<std::pair<std::uint64_t, int>> keyed;
    for (int i = 0; i < n; ++i) {
        std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(i) + 1);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        keyed.push_back({z ^ (z >> 31), i});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> items;
    for (int r = 0; r < m; ++r) items.push_back(keyed[r].second);
    std::sort(items.begin(), items.end());
    return items;
}

}  // namespace reference
