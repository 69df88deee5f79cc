// Working memory that cannot be obtained in a range call: the cells of that
// range, and only those, end as NaN; nothing is thrown across the C boundary
// and nothing leaks. Each allocation of the call is made to fail in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/failing_allocator.h"
#include "support/random_case.h"
#include "tovi.h"
#include "tovi_range.h"

namespace {

TEST(RangeAllocationFailure, EverySiteLeavesTheRangesCellsNaNAndNoOthers) {
    for (int metric : {1, 2}) {
        testing_support::Case c;
        c.nitem = 12;
        c.xdim = 3;
        c.ydim = 2;
        c.nfrac = 2;
        c.metric = metric;
        c.nbhd = 3;
        c.complete = 1;
        c.x.assign(36, 0.5);
        c.y.assign(24, 0.25);
        for (int i = 0; i < 12; ++i) c.x[i] = c.y[i] = i;
        c.frac = {0.25, 0.5};
        c.score.assign(24, 1.0);
        const auto full = testing_support::run(qtovi, c);
        const int first = 3, last = 9;

        int sites = 0;
        for (long fail_at = 0;; ++fail_at) {
            std::vector<double> result = c.score;
            testing_support::fail_allocation_after(fail_at);
            qtovi_range(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac, &c.metric,
                        &c.nbhd, &c.complete, &first, &last, result.data());
            const bool failed = testing_support::disarm_failing_allocation();
            std::vector<double> expected = c.score;
            for (int k = 0; k < 2; ++k)
                for (int j = first; j < last; ++j) expected[j + k * 12] = failed ? NAN : full[j + k * 12];
            ASSERT_EQ(testing_support::first_difference(expected, result), -1) << "failing allocation " << fail_at;
            if (!failed) break;
            ++sites;
        }
        EXPECT_GT(sites, 0);
    }
}

}  // namespace
