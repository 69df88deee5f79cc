// Working memory that cannot be obtained: the call returns with every cell
// NaN, throws nothing across the C boundary and leaks nothing. Each
// allocation of the call is made to fail in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "support/random_case.h"
#include "tovi.h"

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

TEST(AllocationFailure, EverySiteLeavesScoreAllNaN) {
    for (int metric : {1, 2}) {
        testing_support::Case c = testing_support::random_case(7);
        c.nitem = 12;
        c.xdim = 3;
        c.ydim = 2;
        c.nfrac = 2;
        c.metric = metric;
        c.complete = 1;
        c.x.assign(36, 0.5);
        c.y.assign(24, 0.25);
        for (int i = 0; i < 12; ++i) c.x[i] = c.y[i] = i;
        c.frac = {0.25, 0.5};
        c.score.assign(24, 1.0);
        const auto complete_result = testing_support::run(qtovi, c);

        int sites = 0;
        for (long fail_at = 0;; ++fail_at) {
            std::vector<double> result = c.score;
            failed = false;
            allocations_before_failure = fail_at;
            qtovi(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac, &c.metric, &c.nbhd,
                  &c.complete, result.data());
            allocations_before_failure = -1;
            if (!failed) {
                EXPECT_EQ(testing_support::first_difference(result, complete_result), -1);
                break;
            }
            ++sites;
            for (double v : result) ASSERT_TRUE(std::isnan(v)) << "failing allocation " << fail_at;
        }
        EXPECT_GT(sites, 0);
    }
}

}  // namespace
