// Neighbourhood sizes and the score of one item.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "score/score.h"
#include "support/score_item.h"

namespace {

TEST(NeighbourhoodSize, TruncatesThroughSixtyFourBits) {
    struct Row {
        int nitem;
        double fraction;
        int t;
    };
    for (const Row &r : std::vector<Row>{{10, 0.3, 3},
                                          {100, 0.29, 28},  // the product lies just below 29
                                          {10, 0.05, 0},
                                          {10, -0.25, -2},
                                          {1, 4294967301.0, 5},  // low 32 bits of 2^32 + 5
                                          {1, 2147483648.0, -2147483647 - 1},
                                          {10, std::nan(""), 0},
                                          {10, 1e300, 0},
                                          {10, -INFINITY, 0},
                                          {1, 9223372036854775807.0, 0}})  // rounds to 2^63: out of range
        EXPECT_EQ(tovi::neighbourhood_size(r.nitem, r.fraction), r.t) << r.nitem << " x " << r.fraction;
}

// The vector sums test the near window with one comparison of a key per
// item; for every pair of ranks it must agree with the rule, also for the
// bounds that wrapping makes negative or huge.
TEST(NearWindow, LaneFormAgreesWithTheRule) {
    for (const int nitem : {1, 2, 3, 7}) {
        for (const int near_last : {INT_MIN, -3, 0, 1, 2, 3, nitem - 1, nitem, nitem + 1, INT_MAX - 1, INT_MAX}) {
            const int limit = tovi::near_window_limit(near_last, nitem);
            for (int a = 1; a <= nitem; ++a)
                for (int b = 1; b <= nitem; ++b) {
                    const bool rule = tovi::in_near_window(a, near_last) || tovi::in_near_window(b, near_last);
                    EXPECT_EQ(tovi::near_window_key(a, b, 1, INT_MAX) <= limit, rule)
                        << "nitem " << nitem << ", near_last " << near_last << ", ranks " << a << " and " << b;
                }
        }
    }
    EXPECT_FALSE(tovi::in_near_window(0, 5));  // a rank not known
    EXPECT_FALSE(tovi::in_near_window(1, 5));  // the row's own item
    EXPECT_TRUE(tovi::in_near_window(5, 5));
    EXPECT_FALSE(tovi::in_near_window(6, 5));
}

double score_of(int nbhd, double fraction, double cell, const std::vector<int> &xrank, const std::vector<int> &yrank) {
    testing_support::score_item(static_cast<int>(xrank.size()), 0, 1, &fraction, nbhd, xrank.data(), yrank.data(),
                                &cell);
    return cell;
}

TEST(ScoreItem, SelectsByNeighbourhoodKind) {
    const std::vector<int> x = {1, 2, 3, 4, 5}, y = {2, 1, 5, 3, 4};
    struct Row {
        int nbhd;
        double fraction, cell, expected;  // NaN: expect NaN
    };
    for (const Row &r : std::vector<Row>{
             {1, 0.4, 0, 1.25},         // items 0..3; item 0 through its second rank
             {2, 0.4, 0, 4.0 / 3.0},    // items 2, 3, 4
             {3, 0.4, 0, 1.2},          // all five
             {1, 0.4, 3, 2.0},          // the cell is added to, not cleared: (3 + 5) / 4
             {0, 0.4, 0, NAN},          // no kind: nothing selected
             {4, 0.4, 2, INFINITY},     // an empty selection divides a non-zero cell by zero
             {1, 0.1, 0, NAN},          // t = 0
             {2, 1.0, 0, 6.0 / 5.0},    // t >= nitem: far takes every item
             {1, 0.8, 0, 6.0 / 5.0},    // t = nitem - 1: near takes all but a double rank 1
         }) {
        const double s = score_of(r.nbhd, r.fraction, r.cell, x, y);
        if (std::isnan(r.expected))
            EXPECT_TRUE(std::isnan(s)) << r.nbhd << " " << r.fraction;
        else
            EXPECT_EQ(s, r.expected) << r.nbhd << " " << r.fraction;
    }
    EXPECT_EQ(score_of(1, 1.0, 0, {1, 2, 3}, {1, 3, 2}), 1.0);  // item 0 holds rank 1 twice and is left out
    EXPECT_EQ(score_of(4, 0.4, -2, x, y), -INFINITY);
}

TEST(ScoreItem, WritesOnlyItsOwnCells) {
    // nitem 3, nfrac 2: item 2's second cell is position 5.
    const std::vector<int> x = {1, 2, 3}, y = {1, 3, 2};
    const double frac[2] = {0.5, 1.0};
    std::vector<double> score(6, 0.0);
    testing_support::score_item(3, 2, 2, frac, 2, x.data(), y.data(), score.data());
    EXPECT_EQ(score, (std::vector<double>{0, 0, 1.0, 0, 0, 2.0 / 3.0}));
}

}  // namespace
