// What a host may rely on: the layouts, untouched inputs, the accumulating
// score, and independent concurrent calls.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "reference/literal_qtovi.h"
#include "support/random_case.h"
#include "tovi.h"

namespace {

using testing_support::Case;
using testing_support::run;

// Coordinates cycle through a few exact multiples of 0.5 and 0.25, so values repeat: x entries 0
// and 11 are both 0. Fractions step by 0.2, giving 0.2, 0.4 and 0.6 for nfrac 3.
Case small_case(int nitem, int nfrac, int metric) {
    Case c;
    c.nitem = nitem;
    c.xdim = 3;
    c.ydim = 2;
    c.nfrac = nfrac;
    c.metric = metric;
    c.nbhd = 3;
    for (int i = 0; i < nitem * 3; ++i) c.x.push_back((i * 7 % 11) * 0.5);
    for (int i = 0; i < nitem * 2; ++i) c.y.push_back((i * 5 % 13) * 0.25);
    for (int k = 0; k < nfrac; ++k) c.frac.push_back(0.2 * (k + 1));
    // Both counts are tested before multiplying: a negative product would convert to a huge size,
    // and two negative counts would give a positive one.
    c.score.assign(nitem > 0 && nfrac > 0 ? nitem * nfrac : 0, 0.0);
    return c;
}

TEST(Contract, NoItemsOrNoFractionsLeaveScoreUntouched) {
    double score[4] = {1.5, -2, 3, 4};
    const double frac[2] = {0.5, 0.5};
    const double x[8] = {}, y[8] = {};
    const int xdim = 2, ydim = 2, metric = 1, nbhd = 1, complete = 1;
    // The cells start at distinct nonzero values and are not reset between the two loops, so one
    // comparison at the end catches a write, an addition or a division by any of the four calls.
    for (int nitem : {0, -5}) {
        const int nfrac = 2;
        qtovi(x, y, &nitem, &xdim, &ydim, frac, &nfrac, &metric, &nbhd, &complete, score);
    }
    const int nitem = 4;
    for (int nfrac : {0, -1}) qtovi(x, y, &nitem, &xdim, &ydim, frac, &nfrac, &metric, &nbhd, &complete, score);
    EXPECT_EQ(std::vector<double>(score, score + 4), (std::vector<double>{1.5, -2, 3, 4}));
}

TEST(Contract, InputsAreUnchangedAfterTheCall) {
    for (int metric : {1, 2, 3}) {
        for (int complete : {0, 1}) {
            Case c = small_case(12, 2, metric);
            c.complete = complete;
            const Case before = c;
            run(qtovi, c);
            EXPECT_EQ(c.x, before.x);
            EXPECT_EQ(c.y, before.y);
            EXPECT_EQ(c.frac, before.frac);
        }
    }
}

// The start value goes into the sum before the division by the number of selected entries. A sum
// of 10 over 4 entries gives 2.5 from a zero cell and (6 + 10) / 4 = 4 from a cell of 6; had the
// start been overwritten, both runs would agree.
TEST(Contract, ScoreIsAccumulatedIntoThenDivided) {
    Case c = small_case(9, 2, 1);
    const std::vector<double> plain = run(qtovi, c);
    c.score.assign(c.score.size(), 6.0);
    const std::vector<double> seeded = run(qtovi, c);
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NE(plain[i], seeded[i]) << i;
}

TEST(Contract, ConcurrentCallsMatchOneCall) {
    std::vector<Case> cases;
    // Sizes 40 to 47 and metrics cycling 1, 2, 3 make neighbouring calls differ, so working memory
    // shared between them would show in the results.
    for (int t = 0; t < 8; ++t) cases.push_back(small_case(40 + t, 3, 1 + t % 3));
    std::vector<std::vector<double>> alone;
    for (const Case &c : cases) alone.push_back(run(oracle::literal_qtovi, c));
    // Sized before any thread starts: each thread assigns only its own element, and the outer
    // vector never reallocates under them.
    std::vector<std::vector<double>> together(cases.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < cases.size(); ++t)
        threads.emplace_back([&, t] { together[t] = run(qtovi, cases[t]); });
    for (auto &th : threads) th.join();
    for (std::size_t t = 0; t < cases.size(); ++t)
        EXPECT_EQ(testing_support::first_difference(alone[t], together[t]), -1) << "thread " << t;
}

}  // namespace
