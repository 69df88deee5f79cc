// Ranks of single rows: the tie order the sort leaves is part of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "ranking/quicksort.h"

namespace {

std::vector<int> ranks_of(std::vector<double> row) {
    std::vector<int> index(row.size()), rank(row.size());
    tovi::rank_values(static_cast<int>(row.size()), row.data(), index.data(), rank.data());
    return rank;
}

struct RankCase {
    const char *what;
    std::vector<double> row;
    std::vector<int> ranks;
};

TEST(RankValues, GivesTheExactTieOrder) {
    const std::vector<RankCase> cases = {
        {"no entries", {}, {}},
        {"one entry", {4.5}, {1}},
        {"insertion keeps equal entries in item order", {0, 5, 5, 1}, {1, 3, 4, 2}},
        {"eight equal entries are partitioned", {2, 2, 2, 2, 2, 2, 2, 2}, {1, 6, 7, 4, 5, 2, 3, 8}},
        {"one smallest, seven equal", {0, 5, 5, 5, 5, 5, 5, 5}, {1, 6, 7, 4, 5, 2, 3, 8}},
        {"descending", {8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"-0.0 equals 0.0", {0.0, -0.0, 0.0, -0.0}, {1, 2, 3, 4}},
    };
    for (const RankCase &c : cases) EXPECT_EQ(ranks_of(c.row), c.ranks) << c.what;
}

TEST(RankValues, LeavesTheRowSorted) {
    std::vector<double> row = {8, 7, 6, 5, 4, 3, 2, 1, 9, 0, 3.5};
    std::vector<int> index(row.size()), rank(row.size());
    tovi::rank_values(static_cast<int>(row.size()), row.data(), index.data(), rank.data());
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
}

TEST(RankValues, GivesEveryItemOneRankWhenRowsHoldNaN) {
    const double nan = std::nan("");
    const std::vector<std::vector<double>> rows = {
        {nan},
        {nan, 1, 0},
        {3, nan, 2, nan, 1, 0, nan, 5, 4, nan, 9, nan},
        std::vector<double>(20, nan),
        {nan, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, nan},
    };
    for (const auto &row : rows) {
        std::vector<int> r = ranks_of(row);
        std::sort(r.begin(), r.end());
        std::vector<int> expected(row.size());
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(r, expected);
    }
}

TEST(RankValuesDeathTest, ExitsWithStatusOneWhenTheWorkStackOverflows) {
    std::vector<double> row(64);
    std::iota(row.begin(), row.end(), 0.0);
    std::vector<int> index(row.size()), rank(row.size());
    EXPECT_EXIT(tovi::rank_values(64, row.data(), index.data(), rank.data(), 1), testing::ExitedWithCode(1), "");
}

}  // namespace
