// Working memory that cannot be obtained in tovi_score: each allocation of
// the call, on whichever thread makes it, is made to fail in turn. The call
// then returns TOVI_NO_MEMORY with every cell NaN, or, where the failure only
// cost it a thread, the complete result; never a partial one. Nothing is
// thrown across the C boundary and nothing leaks (the ASan build's
// LeakSanitizer checks at exit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "reference/literal_qtovi.h"
#include "support/failing_allocator.h"
#include "support/random_case.h"
#include "support/same_figures.h"
#include "tovi_ext.h"

namespace {

using testing_support::same_figures;
using testing_support::Case;

// Fails one allocation at a time inside the library's C calls and checks what each call leaves
// behind. The three tests share a pattern: get a reference result with no failure armed, then for
// fail_at = 0, 1, 2 and so on fill the outputs with known values, arm the hook, make the call,
// disarm it and compare. A sweep ends at the first index where nothing failed. Here the reference
// comes from the literal implementation; the other two tests use an undisturbed run of the same
// call. Disarming has to come before the messages and assertions, which may allocate too.
TEST(ExtAllocationFailure, EverySiteGivesNoMemoryAndNaNOrTheWholeResult) {
    struct Setting {
        int metric, complete, threads;
        bool listed;
    };
    for (const Setting s : {Setting{1, 1, 1, false}, Setting{2, 1, 3, true}, Setting{1, 0, 2, false},
                            Setting{3, 0, 4, true}}) {
        Case c = testing_support::tie_heavy_case(17);
        c.nitem = 64;  // the fast routes' scratch, and several passes per thread
        c.xdim = 3;
        c.ydim = 2;
        c.x.resize(c.nitem * c.xdim);
        c.y.resize(c.nitem * c.ydim);
        // Only the values 0 to 4 occur, with period 5, so items 5 apart have equal coordinates and
        // the rows are full of ties. The y values repeat with period 4 in the same way.
        for (std::size_t i = 0; i < c.x.size(); ++i) c.x[i] = static_cast<double>(i * 7 % 5);
        for (std::size_t i = 0; i < c.y.size(); ++i) c.y[i] = static_cast<double>(i * 3 % 4);
        // Coordinates are stored column by column, so x[5] is item 5's first coordinate and y[70]
        // is item 70 - 64 = 6's second one. One value is thus missing on each side, in different
        // items.
        if (s.complete == 0) c.x[5] = c.y[70] = -1e20;
        c.metric = s.metric;
        c.complete = s.complete;
        c.nbhd = 3;
        c.frac = {0.1, 0.5};
        c.nfrac = 2;
        // The literal routine adds to the cells it is given, so they have to start at zero.
        c.score.assign(static_cast<std::size_t>(c.nitem) * c.nfrac, 0.0);
        const std::vector<double> full = testing_support::run(oracle::literal_qtovi, c);

        std::vector<int> items;
        // Gives 63, 61, ... 1: 32 items in descending order, so a row's number never equals its
        // item's.
        for (int i = c.nitem - 1; i >= 0; i -= 2) items.push_back(i);
        tovi_request q{};
        q.nitem = c.nitem;
        q.x = {c.x.data(), TOVI_COORDINATES, c.xdim, c.metric};
        q.y = {c.y.data(), TOVI_COORDINATES, c.ydim, c.metric};
        q.complete = c.complete;
        q.threads = s.threads;
        if (s.listed) {
            q.items = items.data();
            q.nlisted = static_cast<int>(items.size());
        }
        const int nrow = s.listed ? q.nlisted : c.nitem;
        std::vector<double> expected(static_cast<std::size_t>(nrow) * c.nfrac);
        // The result has nrow rows per fraction, the full one nitem. With the list, row 0 of
        // fraction 1 is expected[32] and comes from full[63 + 64] = full[127].
        for (int k = 0; k < c.nfrac; ++k)
            for (int r = 0; r < nrow; ++r) expected[r + k * nrow] = full[(s.listed ? items[r] : r) + k * c.nitem];

        int no_memory = 0;
        // There is no upper bound: the loop ends only through the break below or a failed
        // assertion.
        for (long fail_at = 0;; ++fail_at) {
            // Scores are means of absolute rank differences, so -7 can't be one; a cell left
            // unwritten fails both the comparison and the NaN check.
            std::vector<double> result(expected.size(), -7.0);
            testing_support::fail_allocation_after(fail_at);
            const int status = tovi_score(&q, c.frac.data(), c.nfrac, c.nbhd, result.data());
            const bool failed = testing_support::disarm_failing_allocation();
            const std::string what = "metric " + std::to_string(s.metric) + ", " + std::to_string(s.threads) +
                                     " threads, failing allocation " + std::to_string(fail_at);
            if (status == TOVI_OK) {
                ASSERT_EQ(testing_support::first_difference(result, expected), -1) << what;
                if (!failed) break;  // past the call's last allocation
                // The call got over the failure, but later allocations are still to be tried.
                continue;
            }
            ASSERT_EQ(status, TOVI_NO_MEMORY) << what;
            ++no_memory;
            for (double v : result) ASSERT_TRUE(std::isnan(v)) << what;
        }
        // If the hook never fired, the first pass would break out at once and the test would pass
        // without testing anything.
        EXPECT_GT(no_memory, 0);
    }
}

// Several embeddings against one reference: each allocation failed in turn
// gives TOVI_NO_MEMORY with every block NaN (the quality sums unchanged), or
// every embedding's whole result.
TEST(ExtAllocationFailure, SeveralEmbeddingsGiveNoMemoryOrEveryWholeResult) {
    const int n = 64;
    std::vector<double> x(n * 3), y(n * 2), square(n * n);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i * 7 % 5);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i * 3 % 4);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = static_cast<double>(i * 11 % 13);
    // The three entries cover coordinates, a square matrix and the reference's own x under another
    // metric. The matrix has 64 * 64 values and is passed with dim and metric 0.
    const tovi_representation embeddings[] = {{y.data(), TOVI_COORDINATES, 2, TOVI_EUCLIDEAN},
                                              {square.data(), TOVI_SQUARE, 0, 0},
                                              {x.data(), TOVI_COORDINATES, 3, TOVI_CORRELATION}};
    const int ne = 3, max_k = 10, ks[] = {3, 10};
    // q.y stays zeroed, since the embeddings are passed as a separate array.
    tovi_request q{};
    q.nitem = n;
    q.x = {x.data(), TOVI_COORDINATES, 3, TOVI_SQEUCLIDEAN};
    q.complete = 1;
    q.threads = 3;
    const std::vector<double> frac = {0.1, 0.5};
    // One block per embedding: 64 items * 2 fractions * 3 embeddings = 384 scores.
    std::vector<double> scores(n * 2 * ne), per_item(n * TOVI_QUALITY_PER_ITEM * 2 * ne);
    // The quality call adds to these sums, so both this reference and each trial start from zero.
    std::vector<long long> sums(max_k * TOVI_QUALITY_SUMS * ne, 0);
    ASSERT_EQ(tovi_score_embeddings(&q, embeddings, ne, frac.data(), 2, TOVI_NEAR_OR_FAR, scores.data()), TOVI_OK);
    ASSERT_EQ(tovi_quality_embeddings(&q, embeddings, ne, max_k, ks, 2, sums.data(), per_item.data(), nullptr),
              TOVI_OK);
    int no_memory = 0;
    for (long fail_at = 0;; ++fail_at) {
        std::vector<double> result(scores.size(), -7.0), items(per_item.size(), -7.0);
        std::vector<long long> added(sums.size(), 0);
        testing_support::fail_allocation_after(fail_at);
        const int score_status = tovi_score_embeddings(&q, embeddings, ne, frac.data(), 2, TOVI_NEAR_OR_FAR,
                                                       result.data());
        const bool score_failed = testing_support::disarm_failing_allocation();
        // The hook is armed afresh, so both calls are tried at the same index, each counting its
        // own allocations.
        testing_support::fail_allocation_after(fail_at);
        const int quality_status =
            tovi_quality_embeddings(&q, embeddings, ne, max_k, ks, 2, added.data(), items.data(), nullptr);
        const bool quality_failed = testing_support::disarm_failing_allocation();
        const std::string what = "failing allocation " + std::to_string(fail_at);
        // No early continue here, as the quality call's outcome must be checked as well.
        if (score_status == TOVI_OK) {
            ASSERT_EQ(testing_support::first_difference(result, scores), -1) << what;
        } else {
            ASSERT_EQ(score_status, TOVI_NO_MEMORY) << what;
            ++no_memory;
            for (double v : result) ASSERT_TRUE(std::isnan(v)) << what;
        }
        if (quality_status == TOVI_OK) {
            ASSERT_EQ(added, sums) << what;
            ASSERT_EQ(testing_support::first_difference(items, per_item), -1) << what;
        } else {
            ASSERT_EQ(quality_status, TOVI_NO_MEMORY) << what;
            ++no_memory;
            // Sums still at their starting zeros show that no part of a failed call was added.
            ASSERT_EQ(added, std::vector<long long>(sums.size(), 0)) << what;
        }
        // The calls may differ in their number of allocations. The one that runs out first simply
        // succeeds until the other is past its last too.
        if (!score_failed && !quality_failed) break;  // past both calls' last allocation
    }
    EXPECT_GT(no_memory, 0);
}

// The Shepard diagram's figures, with the pairs of the ranks gathered from
// threads, sorted on threads (over 2^15 pairs) and a histogram: each
// allocation failed in turn gives TOVI_NO_MEMORY with nothing written, or
// the whole result.
TEST(ExtAllocationFailure, ShepardGivesNoMemoryOrTheWholeResult) {
    // 260 * 259 / 2 = 33 670, just over 2^15 = 32 768. With 256 items there would be 32 640 pairs,
    // and the threaded sort would no longer be reached.
    const int n = 260;  // 33 670 pairs
    std::vector<double> x(n * 3), y(n * 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i * 7 % 11);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i * 3 % 13) / 4;
    tovi_request q{};
    q.nitem = n;
    q.x = {x.data(), TOVI_COORDINATES, 3, TOVI_EUCLIDEAN};
    q.y = {y.data(), TOVI_COORDINATES, 2, TOVI_MANHATTAN};
    q.complete = 1;
    q.threads = 3;
    std::vector<long long> full_histogram(64);
    tovi_shepard_figures full{};
    ASSERT_EQ(tovi_shepard(&q, 1'000'000, 1, 8, full_histogram.data(), &full), TOVI_OK);
    int no_memory = 0;
    for (long fail_at = 0;; ++fail_at) {
        // The reference histogram started from zeros and this one starts from -7, so they can
        // agree only if a successful call overwrites each of the 64 cells.
        std::vector<long long> histogram(64, -7);
        tovi_shepard_figures f;
        // A recognisable byte pattern instead of zeros, so that a figure written as 0 before the
        // failure would still show against the copy.
        std::memset(&f, 0x5a, sizeof f);
        const tovi_shepard_figures untouched = f;
        testing_support::fail_allocation_after(fail_at);
        const int status = tovi_shepard(&q, 1'000'000, 1, 8, histogram.data(), &f);
        const bool failed = testing_support::disarm_failing_allocation();
        const std::string what = "failing allocation " + std::to_string(fail_at);
        if (status == TOVI_OK) {
            ASSERT_TRUE(same_figures(f, full)) << what;
            ASSERT_EQ(histogram, full_histogram) << what;
            if (!failed) break;
            continue;
        }
        ASSERT_EQ(status, TOVI_NO_MEMORY) << what;
        ++no_memory;
        // Unlike the scores, which turn to NaN, the figures must keep what the caller had in them.
        ASSERT_TRUE(same_figures(f, untouched)) << what;
    }
    EXPECT_GT(no_memory, 0);
}

}  // namespace
