// What a random embedding scores: the extension's tovi_quality_random against
// the exact fractions of tests/cases/random_quality.csv (which the hosts'
// tests read too), and against the mean over every order of the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "quality/quality.h"
#include "tovi_ext.h"

namespace {

struct Expected {
    int n, k;
    double values[4];  // trustworthiness, continuity, q_nx, r_nx
};

std::vector<Expected> table() {
    std::ifstream in(std::string(TOVI_CASES_DIR) + "/random_quality.csv");
    std::vector<Expected> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::vector<std::string> f;
        for (std::string field; std::getline(s, field, ',');) f.push_back(field);
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() != 6) continue;
        Expected e{std::stoi(f[0]), std::stoi(f[1]), {}};
        for (int m = 0; m < 4; ++m) e.values[m] = std::strtod(f[2 + m].c_str(), nullptr);
        rows.push_back(e);
    }
    EXPECT_FALSE(rows.empty());
    return rows;
}

std::vector<double> random_curves(int n, int max_k) {
    std::vector<double> curves(TOVI_QUALITY_CURVES * max_k, -1.0);
    const double auc = tovi_quality_random(n, max_k, curves.data());
    EXPECT_EQ(std::isnan(auc), max_k != n - 2) << n << " " << max_k;
    if (max_k == n - 2) {
        EXPECT_EQ(auc, 0.0);
    }
    return curves;
}

TEST(RandomBaseline, IsTheExactFractionRoundedOnce) {
    for (const Expected &e : table()) {
        const std::vector<double> curves = random_curves(e.n, e.n - 2);
        const int max_k = e.n - 2;
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(curves[m * max_k + e.k - 1], e.values[m]) << "n = " << e.n << ", K = " << e.k << ", m = " << m;
        EXPECT_EQ(curves[4 * max_k + e.k - 1], 0.0);
    }
}

TEST(RandomBaseline, ShorterCurvesAreTheFirstOnes) {
    const std::vector<double> whole = random_curves(41, 39);
    for (int max_k : {1, 20, 38}) {
        const std::vector<double> part = random_curves(41, max_k);
        for (int m = 0; m < TOVI_QUALITY_CURVES; ++m)
            for (int k = 0; k < max_k; ++k) EXPECT_EQ(part[m * max_k + k], whole[m * 39 + k]) << max_k;
    }
}

TEST(RandomBaseline, RefusesArgumentsOutOfRangeAndWritesNothing) {
    std::vector<double> curves(10, -1.0);
    EXPECT_TRUE(std::isnan(tovi_quality_random(2, 1, curves.data())));
    EXPECT_TRUE(std::isnan(tovi_quality_random(5, 0, curves.data())));
    EXPECT_TRUE(std::isnan(tovi_quality_random(5, 4, curves.data())));
    EXPECT_TRUE(std::isnan(tovi_quality_random(tovi::quality_max_items + 1, 1, curves.data())));
    EXPECT_TRUE(std::isnan(tovi_quality_random(5, 3, nullptr)));
    EXPECT_TRUE(std::all_of(curves.begin(), curves.end(), [](double v) { return v == -1.0; }));
}

// Over every order of the rows of tie-free data (Y = X[perm]), each item's
// neighbours in Y are each K-subset of the others equally often: the sums
// summed over all n! orders are the expectations times n!, exactly, and the
// MRRE curves' mean over the orders is the expected MRRE.
TEST(RandomBaseline, IsTheMeanOverEveryOrderOfTheRows) {
    for (int n : {4, 5, 6, 7}) {
        const int max_k = n - 2, dim = 2;
        std::vector<double> x(n * dim);
        for (int i = 0; i < n; ++i) {
            x[i] = i * i + 0.25 * i;          // distinct distances: no ties
            x[n + i] = (i * 7 % n) * 1.5 + 0.1 * i * i * i;
        }
        std::vector<int> perm(n);
        std::iota(perm.begin(), perm.end(), 0);
        std::vector<long long> total(3 * max_k, 0);
        std::vector<double> mrre(2 * max_k, 0.0);  // the MRRE curves summed over the orders
        long long orders = 0;
        do {
            std::vector<double> y(n * dim);
            for (int i = 0; i < n; ++i)
                for (int d = 0; d < dim; ++d) y[d * n + i] = x[d * n + perm[i]];
            tovi_request q{};
            q.nitem = n;
            q.x = {x.data(), TOVI_COORDINATES, dim, TOVI_SQEUCLIDEAN};
            q.y = {y.data(), TOVI_COORDINATES, dim, TOVI_SQEUCLIDEAN};
            q.complete = 1;
            q.threads = 1;
            std::vector<long long> sums(TOVI_QUALITY_SUMS * max_k, 0);
            ASSERT_EQ(tovi_quality(&q, max_k, nullptr, 0, sums.data(), nullptr), TOVI_OK);
            for (int at = 0; at < 3 * max_k; ++at) total[at] += sums[at];
            std::vector<double> curves(TOVI_QUALITY_CURVES * max_k);
            tovi_quality_curves(n, max_k, sums.data(), curves.data());
            for (int at = 0; at < 2 * max_k; ++at) mrre[at] += curves[5 * max_k + at];
            ++orders;
        } while (std::next_permutation(perm.begin(), perm.end()));
        const std::vector<double> expected = random_curves(n, max_k);
        for (int at = 0; at < 2 * max_k; ++at)
            EXPECT_NEAR(mrre[at] / static_cast<double>(orders), expected[5 * max_k + at], 1e-12) << n << " " << at;
        for (int k = 1; k <= max_k; ++k) {
            const long long kk = k, nn = n;
            // Σ t over the orders = orders · n · K (n - 1 - K)(n - K) / (2 (n - 1)).
            EXPECT_EQ(total[k - 1] * 2 * (nn - 1), orders * nn * kk * (nn - 1 - kk) * (nn - kk)) << n << " " << k;
            EXPECT_EQ(total[max_k + k - 1], total[k - 1]) << n << " " << k;
            EXPECT_EQ(total[2 * max_k + k - 1] * (nn - 1), orders * nn * kk * kk) << n << " " << k;
        }
    }
}

}  // namespace
