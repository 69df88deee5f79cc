// Working memory that cannot be obtained in a range call: the cells of that
// range, and only those, end as NaN; nothing is thrown across the C boundary
// and nothing leaks. Each allocation of the call is made to fail in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "support/random_case.h"
#include "tovi.h"
#include "tovi_range.h"

namespace {
long allocations_before_failure = -1;  // -1: never fail
bool failed = false;
}  // namespace

void *operator new(std::size_t size) {
    if (allocations_before_failure == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    if (allocations_before_failure > 0) --allocations_before_failure;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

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
            failed = false;
            allocations_before_failure = fail_at;
            qtovi_range(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac, &c.metric,
                        &c.nbhd, &c.complete, &first, &last, result.data());
            allocations_before_failure = -1;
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
