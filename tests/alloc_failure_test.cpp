// Working memory that cannot be obtained: the call returns with every cell
// NaN, throws nothing across the C boundary and leaks nothing (the ASan
// build's LeakSanitizer checks at exit). Each allocation of the call is made
// to fail in turn, for every measure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference/literal_qtovi.h"
#include "support/failing_allocator.h"
#include "support/random_case.h"
#include "tovi.h"

namespace {

using testing_support::Case;

// Twelve items (the sort partitions), ties, and with complete 0 the missing
// code in both matrices, so the missing-value measures run too.
Case measure_case(int metric, int complete, int nbhd) {
    Case c;
    c.nitem = 12;
    c.xdim = 3;
    c.ydim = 2;
    c.nfrac = 2;
    c.metric = metric;
    c.nbhd = nbhd;
    c.complete = complete;
    for (int i = 0; i < c.nitem * c.xdim; ++i) c.x.push_back((i * 7 % 5) * 0.5);
    for (int i = 0; i < c.nitem * c.ydim; ++i) c.y.push_back((i * 3 % 7) * 0.25);
    if (complete == 0) {
        c.x[3] = c.x[12 + 5] = -1e20;
        c.y[7] = -1e20;
    }
    c.frac = {0.25, 0.5};
    c.score.assign(c.nitem * c.nfrac, 1.0);  // not 0, so that NaN cannot come from an empty selection
    return c;
}

TEST(AllocationFailure, EverySiteLeavesScoreAllNaNForEveryMeasure) {
    struct Measure {
        int metric, complete, nbhd;
    };
    for (const Measure m : {Measure{1, 1, 1}, Measure{2, 1, 3}, Measure{1, 0, 2}, Measure{2, 0, 3}}) {
        const Case c = measure_case(m.metric, m.complete, m.nbhd);
        const auto expected = testing_support::run(oracle::literal_qtovi, c);

        int sites = 0;
        for (long fail_at = 0;; ++fail_at) {
            std::vector<double> result = c.score;
            testing_support::fail_allocation_after(fail_at);
            qtovi(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac, &c.metric, &c.nbhd,
                  &c.complete, result.data());
            if (!testing_support::disarm_failing_allocation()) {
                // Past the call's last allocation: the full result.
                EXPECT_EQ(testing_support::first_difference(result, expected), -1) << c.describe();
                break;
            }
            ++sites;
            for (double v : result) ASSERT_TRUE(std::isnan(v)) << c.describe() << ", failing allocation " << fail_at;
        }
        EXPECT_GT(sites, 0) << c.describe();
    }
}

}  // namespace
