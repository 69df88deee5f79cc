// The range entry against qtovi, bit for bit: the whole range, any split of
// it computed in any order, and pieces running on several threads at once
// on one score array.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "support/cross_host_cases.h"
#include "support/random_case.h"
#include "tovi.h"
#include "tovi_parallel.hpp"
#include "tovi_range.h"

namespace {

using testing_support::Case;
using testing_support::first_difference;
using testing_support::run;
using testing_support::tie_heavy_case;
using Pieces = std::vector<std::pair<int, int>>;

// Passes the scalars by address, as the C entry expects. The whole score array is handed over even
// for a small range, since rows keep their place in it.
void run_range(const Case &c, int first, int last, std::vector<double> &score) {
    qtovi_range(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac, &c.metric, &c.nbhd,
                &c.complete, &first, &last, score.data());
}

// The cases every property below is checked on, each with a label that
// replays it.
std::vector<std::pair<std::string, Case>> all_cases() {
    std::vector<std::pair<std::string, Case>> cases;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed)
        cases.emplace_back("random seed " + std::to_string(seed), testing_support::random_case(seed));
    for (std::uint64_t seed = 1; seed <= 300; ++seed)
        cases.emplace_back("tie-heavy seed " + std::to_string(seed), tie_heavy_case(seed));
    for (auto &c : testing_support::load_cross_host_cases(TOVI_CASES_DIR))
        cases.emplace_back("cross-host " + c.name, c.call);
    return cases;
}

// A random cover of 0 .. nitem by contiguous pieces, empty ones included,
// in random order.
Pieces random_split(std::mt19937_64 &g, int nitem) {
    // A negative item count is treated as 0, which leaves the cuts 0 and 0 and so one empty piece.
    const int n = std::max(nitem, 0);
    std::vector<int> cuts{0, n};
    const int extra = std::uniform_int_distribution<int>(0, std::min(n, 12))(g);
    // Cuts may repeat, and each repeat makes an empty piece. Sorted cuts 0, 3, 3, 10 give the
    // pieces (0, 3), (3, 3) and (3, 10).
    for (int i = 0; i < extra; ++i) cuts.push_back(std::uniform_int_distribution<int>(0, n)(g));
    // The sort makes neighbouring cuts the ends of one piece, so the pieces cover all items
    // without overlap.
    std::sort(cuts.begin(), cuts.end());
    Pieces pieces;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) pieces.emplace_back(cuts[i], cuts[i + 1]);
    std::shuffle(pieces.begin(), pieces.end(), g);
    return pieces;
}

TEST(Range, WholeRangeIsOneQtoviCall) {
    for (const auto &[label, c] : all_cases()) {
        std::vector<double> score = c.score;
        run_range(c, 0, c.nitem, score);
        ASSERT_EQ(first_difference(run(qtovi, c), score), -1) << label << ": " << c.describe();
    }
}

TEST(Range, AnySplitInAnyOrderIsOneQtoviCall) {
    // The fixed seed gives the same splits on each run, but they depend on the order of the cases:
    // adding one in the middle changes the splits after it.
    std::mt19937_64 g(20261220);
    for (const auto &[label, c] : all_cases()) {
        const auto expected = run(qtovi, c);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Pieces pieces = random_split(g, c.nitem);
            // Starts from the case's own score values and is shared by all pieces of the attempt,
            // so a piece that wrote outside its rows could spoil the result of another.
            std::vector<double> score = c.score;
            for (auto [first, last] : pieces) run_range(c, first, last, score);
            ASSERT_EQ(first_difference(expected, score), -1) << label << ": " << c.describe() << ", "
                                                              << pieces.size() << " pieces";
        }
    }
}

// Pieces dealt round-robin to threads that all write into one score array,
// so neighbouring rows are written concurrently by different threads.
TEST(Range, PiecesOnSeveralThreadsAtOnceAreOneQtoviCall) {
    std::mt19937_64 g(8);
    std::vector<std::pair<std::string, Case>> cases;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) cases.emplace_back("tie-heavy seed " + std::to_string(seed), tie_heavy_case(seed));
    // Only random cases of more than 20 items are kept, so there are enough rows to share among
    // the threads.
    for (std::uint64_t seed = 1; seed <= 200; ++seed)
        if (auto c = testing_support::random_case(seed); c.nitem > 20)
            cases.emplace_back("random seed " + std::to_string(seed), c);
    for (const auto &named : cases) {
        const std::string &label = named.first;
        const Case &c = named.second;  // not a structured binding: the threads' lambda captures it
        const Pieces pieces = random_split(g, c.nitem);
        const int threads_wanted = std::uniform_int_distribution<int>(2, 6)(g);
        std::vector<double> score = c.score;
        std::vector<std::thread> threads;
        // The thread number is captured by value because the loop changes t while the threads run.
        // The rest is captured by reference and stays alive until the joins.
        for (int t = 0; t < threads_wanted; ++t)
            threads.emplace_back([&, t] {
                // Thread t takes pieces t, t + threads_wanted and so on, so no piece is done
                // twice. With fewer pieces than threads, some threads find nothing to do.
                for (std::size_t p = t; p < pieces.size(); p += threads_wanted)
                    run_range(c, pieces[p].first, pieces[p].second, score);
            });
        // The joins must come before the assertion: it reads score, and on failure it leaves the
        // scope, where destroying a thread that is still joinable would end the program.
        for (auto &th : threads) th.join();
        ASSERT_EQ(first_difference(run(qtovi, c), score), -1) << label << ": " << c.describe() << ", "
                                                              << threads_wanted << " threads";
    }
}

TEST(Range, ParallelHelperIsOneQtoviCallForAnyNumberOfJobs) {
    std::vector<Case> cases;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) cases.push_back(tie_heavy_case(seed));
    cases.push_back(testing_support::random_case(19));
    Case empty = cases.front();
    // Only the count is set to 0; the coordinates remain, so the helper has to go by nitem.
    empty.nitem = 0;
    cases.push_back(empty);
    for (const Case &c : cases) {
        const auto expected = run(qtovi, c);
        // The job counts include zero and a negative one, exactly one per item, and more than
        // there are items. INT_MAX checks that the helper does not take the number literally or
        // overflow on it.
        for (int jobs : {-1, 0, 1, 2, 3, 4, 7, c.nitem, c.nitem + 5, INT_MAX}) {
            std::vector<double> score = c.score;
            tovi::score_in_parallel(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac,
                                    &c.metric, &c.nbhd, &c.complete, score.data(), jobs);
            EXPECT_EQ(first_difference(expected, score), -1) << c.describe() << ", jobs " << jobs;
        }
    }
}

// Checks that the ranges start at 0, end at nitem and differ in length by at most one. For 7 items
// in 4 pieces the lengths may be 1 or 2. INT_MAX items would overflow an int if the count were
// multiplied by the piece number in that type.
TEST(Range, HelperRangesCoverEveryItemOnce) {
    for (int nitem : {1, 2, 7, 100, 16001, INT_MAX})
        for (int pieces : {1, 2, 3, 4, 15, 64}) {
            if (pieces > nitem) continue;
            EXPECT_EQ(tovi::range_start(nitem, pieces, 0), 0);
            EXPECT_EQ(tovi::range_start(nitem, pieces, pieces), nitem);
            for (int p = 0; p < pieces; ++p) {
                const int length = tovi::range_start(nitem, pieces, p + 1) - tovi::range_start(nitem, pieces, p);
                EXPECT_TRUE(length == nitem / pieces || length == nitem / pieces + 1) << nitem << " " << pieces;
            }
        }
}

// Bounds are clamped to 0 .. nitem; rows outside the clamped range keep the
// values they held, rows inside get exactly qtovi's.
TEST(Range, BoundsAreClampedAndOnlyTheRangesRowsAreWritten) {
    // The measure and the remaining options come from the generated case; sizes, data and
    // fractions are replaced below and must agree with each other.
    Case c = tie_heavy_case(3);
    c.nitem = 12;
    c.xdim = 2;
    c.ydim = 1;
    c.nfrac = 2;
    c.frac = {0.25, 0.5};
    c.x.resize(24);
    c.y.resize(12);
    // The remainders take only five values in X and four in Y, so ties remain.
    for (int i = 0; i < 24; ++i) c.x[i] = (i * 7) % 5;
    for (int i = 0; i < 12; ++i) c.y[i] = (i * 3) % 4;
    c.score.assign(24, 1.5);
    const auto full = run(qtovi, c);
    // first and last are what the call is given, lo and hi the rows it may write. A reversed pair
    // writes nothing: 7 and 3 become the empty range 7 .. 7.
    const struct {
        int first, last, lo, hi;
    } table[] = {
        {0, 12, 0, 12},      {3, 4, 3, 4},          {-5, 4, 0, 4},     {8, 100, 8, 12},
        {INT_MIN, INT_MAX, 0, 12}, {5, 5, 5, 5},    {7, 3, 7, 7},      {-9, -1, 0, 0},
        {12, 20, 12, 12},    {INT_MAX, INT_MIN, 0, 0},
    };
    for (const auto &row : table) {
        std::vector<double> score = c.score;
        run_range(c, row.first, row.last, score);
        // Starts as the fill of 1.5 and takes qtovi's values in rows lo .. hi - 1 alone, once per
        // fraction, so a write outside the range shows up as a difference.
        std::vector<double> expected = c.score;
        for (int k = 0; k < c.nfrac; ++k)
            for (int j = row.lo; j < row.hi; ++j) expected[j + k * 12] = full[j + k * 12];
        EXPECT_EQ(first_difference(expected, score), -1) << "first " << row.first << ", last " << row.last;
    }
}

TEST(Range, NoItemsOrNoFractionsLeaveScoreUntouched) {
    const double x[8] = {}, y[8] = {}, frac[2] = {0.5, 0.5};
    // The widest possible bounds are given, so it is the item or fraction count alone that must
    // stop the call from writing.
    const int xdim = 2, ydim = 2, metric = 1, nbhd = 1, complete = 1, first = INT_MIN, last = INT_MAX;
    double score[4] = {1.5, -2, 3, 4};
    for (int nitem : {0, -5}) {
        const int nfrac = 2;
        qtovi_range(x, y, &nitem, &xdim, &ydim, frac, &nfrac, &metric, &nbhd, &complete, &first, &last, score);
    }
    const int nitem = 4;
    for (int nfrac : {0, -1})
        qtovi_range(x, y, &nitem, &xdim, &ydim, frac, &nfrac, &metric, &nbhd, &complete, &first, &last, score);
    EXPECT_EQ(std::vector<double>(score, score + 4), (std::vector<double>{1.5, -2, 3, 4}));
}

}  // namespace
