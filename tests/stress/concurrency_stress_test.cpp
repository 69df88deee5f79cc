// Sixteen threads calling qtovi at once, released together so that their
// first calls overlap too, each result compared bit for bit with a call made
// alone beforehand. Under ThreadSanitizer (make check builds it so) any data
// shared between calls, such as a lazily chosen kernel, shows up as a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "support/random_case.h"
#include "support/same_figures.h"
#include "tovi.h"
#include "tovi_ext.h"

namespace {

using testing_support::same_figures;
using testing_support::Case;
using testing_support::first_difference;
using testing_support::run;

constexpr int thread_count = 16;
constexpr int rounds = 20;

// Seeded calls large enough to partition in the sort and to score, spread
// over the measures (complete data or not, metric 1, 2 and others).
std::vector<Case> different_cases() {
    std::vector<Case> cases;
    for (std::uint64_t seed = 1; cases.size() < thread_count; ++seed) {
        Case c = testing_support::random_case(seed);
        if (c.nitem < 20 || c.nfrac < 1) continue;
        const int n = static_cast<int>(cases.size());
        if (c.metric == 1 || c.metric == 2) c.metric = 1 + n % 2;
        c.complete = n / 2 % 2;
        cases.push_back(c);
    }
    return cases;
}

// Runs body(t) on thread_count threads that all start at the same moment.
template <class Body>
void run_together(Body body) {
    std::latch start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            body(t);
        });
    for (std::thread &th : threads) th.join();
}

// A case's call as a request to the extension's entries, on `threads`
// threads; its other metric codes are qtovi's inner product.
tovi_request request(const Case &c, int threads) {
    const int metric = c.metric == 1 || c.metric == 2 ? c.metric : TOVI_INNER;
    tovi_request q{};
    q.nitem = c.nitem;
    q.x = {c.x.data(), TOVI_COORDINATES, c.xdim, metric};
    q.y = {c.y.data(), TOVI_COORDINATES, c.ydim, metric};
    q.complete = c.complete;
    q.threads = threads;
    return q;
}

TEST(Concurrency, SixteenThreadsOnDifferentDataMatchSingleCalls) {
    const std::vector<Case> cases = different_cases();
    std::vector<std::vector<double>> alone;
    for (const Case &c : cases) alone.push_back(run(qtovi, c));

    std::vector<std::vector<std::vector<double>>> together(thread_count);
    run_together([&](int t) {
        for (int r = 0; r < rounds; ++r) together[t].push_back(run(qtovi, cases[t]));
    });
    for (int t = 0; t < thread_count; ++t)
        for (int r = 0; r < rounds; ++r)
            EXPECT_EQ(first_difference(alone[t], together[t][r]), -1)
                << "thread " << t << " round " << r << ": " << cases[t].describe();
}

// Hosts may score one data set from several threads, each with its own
// score array: the shared matrices, fractions and switches are only read.
TEST(Concurrency, SixteenThreadsSharingInputsMatchSingleCalls) {
    for (int complete : {0, 1}) {
        Case shared;
        for (std::uint64_t seed = 100 + complete;; ++seed) {
            shared = testing_support::random_case(seed);
            if (shared.nitem >= 30 && shared.nfrac >= 1) break;
        }
        shared.complete = complete;
        shared.metric = 1 + complete;
        const std::vector<double> alone = run(qtovi, shared);

        std::vector<std::vector<double>> together(thread_count);
        run_together([&](int t) { together[t] = run(qtovi, shared); });
        for (int t = 0; t < thread_count; ++t)
            EXPECT_EQ(first_difference(alone, together[t]), -1) << "thread " << t << ": " << shared.describe();
    }
}

// tovi_score's own threads share one copy of the inputs and one score
// array, take chunks from one counter and raise one done counter, while
// other calls do the same at once and a host thread reads the counters.
TEST(Concurrency, ThreadedEntriesAtOnceMatchSingleCalls) {
    constexpr int callers = 4, threads_each = 4;
    std::vector<Case> cases = different_cases();
    std::vector<std::vector<double>> alone;
    for (int t = 0; t < callers; ++t) {
        Case &c = cases[t];
        if (c.nbhd < 1 || c.nbhd > 3) c.nbhd = 1 + t % 3;  // the entry refuses others
        std::fill(c.score.begin(), c.score.end(), 0.0);
        alone.push_back(run(qtovi, c));
    }
    std::vector<std::vector<double>> together(callers);
    std::vector<long long> done(callers, 0);
    std::vector<int> status(callers, -1);
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        long long sum = 0;
        while (!finished.load())
            for (long long &d : done) sum += std::atomic_ref<long long>(d).load(std::memory_order_relaxed);
        EXPECT_GE(sum, 0);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&, t] {
            const Case &c = cases[t];
            tovi_request q = request(c, threads_each);
            q.done = &done[t];
            together[t].assign(c.score.size(), 0.0);
            for (int r = 0; r < rounds; ++r) status[t] = tovi_score(&q, c.frac.data(), c.nfrac, c.nbhd, together[t].data());
        });
    for (std::thread &th : threads) th.join();
    finished = true;
    watcher.join();
    for (int t = 0; t < callers; ++t) {
        EXPECT_EQ(status[t], TOVI_OK);
        EXPECT_EQ(first_difference(alone[t], together[t]), -1) << "caller " << t << ": " << cases[t].describe();
    }
}

TEST(Concurrency, QualityCallsAtOnceMatchSingleCalls) {
    // Four callers, four threads each: the threads of a call add into one
    // set of totals per K (and, for the sampled curves, of moments and
    // jackknife groups), each stretch of K under its own lock, and write
    // their own items' rows; nothing is shared between calls.
    constexpr int callers = 4, threads_each = 4;
    std::vector<Case> cases;
    for (const Case &c : different_cases())
        if (cases.size() < callers && c.xdim >= 1 && c.ydim >= 1) cases.push_back(c);
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(callers));
    struct Result {
        std::vector<long long> sums, sample_sums;
        std::vector<double> per_item, curves, curves_se, scalars, scalars_se;
        int status = -1, sample_status = -1;
    };
    auto compute = [&](const Case &c, int threads) {
        const int max_k = c.nitem - 2, k[] = {1, max_k / 2 + 1};
        const std::size_t nsums = TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k);
        const std::size_t ncurves = TOVI_QUALITY_CURVES * static_cast<std::size_t>(max_k);
        Result r;
        r.sums.assign(nsums, 0);
        r.sample_sums.assign(nsums, 0);
        r.per_item.assign(static_cast<std::size_t>(c.nitem) * 2 * TOVI_QUALITY_PER_ITEM, 0.0);
        r.curves.assign(ncurves, 0.0);
        r.curves_se.assign(ncurves, 0.0);
        r.scalars.assign(TOVI_QUALITY_SCALARS, 0.0);
        r.scalars_se.assign(TOVI_QUALITY_SCALARS, 0.0);
        const tovi_request q = request(c, threads);
        r.status = tovi_quality(&q, max_k, k, 2, r.sums.data(), r.per_item.data());
        // Every item as the sample: its curves with every K, SEs and groups.
        r.sample_status = tovi_quality_sample(&q, max_k, k, 0, r.sample_sums.data(), nullptr, r.curves.data(),
                                              r.curves_se.data(), r.scalars.data(), r.scalars_se.data());
        return r;
    };
    std::vector<Result> alone, together(callers);
    for (const Case &c : cases) alone.push_back(compute(c, 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds / 4; ++r) together[t] = compute(cases[t], threads_each);
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < callers; ++t) {
        ASSERT_EQ(alone[t].status, TOVI_OK) << cases[t].describe();
        ASSERT_EQ(alone[t].sample_status, TOVI_OK) << cases[t].describe();
        EXPECT_EQ(together[t].status, TOVI_OK);
        EXPECT_EQ(together[t].sample_status, TOVI_OK);
        EXPECT_EQ(together[t].sums, alone[t].sums) << "caller " << t;
        EXPECT_EQ(together[t].sample_sums, alone[t].sums) << "caller " << t;
        EXPECT_EQ(first_difference(alone[t].per_item, together[t].per_item), -1) << "caller " << t;
        for (auto part : {&Result::curves, &Result::curves_se, &Result::scalars, &Result::scalars_se})
            EXPECT_EQ(first_difference(alone[t].*part, together[t].*part), -1) << "caller " << t;
    }
}

// Several embeddings against one reference on four threads each, while
// other such calls run: each thread's workers share the embeddings' copies
// and the reference's, and write their own items' rows of every block.
TEST(Concurrency, SeveralEmbeddingsCallsAtOnceMatchSingleCalls) {
    constexpr int callers = 3, threads_each = 4;
    std::vector<Case> cases;
    for (const Case &c : different_cases())
        if (cases.size() < callers && c.xdim >= 1 && c.ydim >= 1 && c.nitem >= 3 && c.nbhd >= 1 && c.nbhd <= 3)
            cases.push_back(c);
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(callers));
    struct Result {
        std::vector<double> score, per_item;
        std::vector<long long> sums;
        int status = -1;
    };
    // Three embeddings: the case's, its reference, and the case's again
    // under another metric.
    auto compute = [&](const Case &c, int threads) {
        const tovi_request q = request(c, threads);
        const tovi_representation ys[] = {q.y, q.x, {c.y.data(), TOVI_COORDINATES, c.ydim, TOVI_MANHATTAN}};
        const int ne = 3, max_k = c.nitem - 2, k[] = {1, max_k};
        const std::size_t nrow = static_cast<std::size_t>(c.nitem);
        Result r{std::vector<double>(nrow * static_cast<std::size_t>(c.nfrac) * ne),
                 std::vector<double>(nrow * 2 * TOVI_QUALITY_PER_ITEM * ne),
                 std::vector<long long>(TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k) * ne, 0), -1};
        r.status = tovi_score_embeddings(&q, ys, ne, c.frac.data(), c.nfrac, c.nbhd, r.score.data());
        if (r.status == TOVI_OK)
            r.status = tovi_quality_embeddings(&q, ys, ne, max_k, k, 2, r.sums.data(), r.per_item.data(), nullptr);
        return r;
    };
    std::vector<Result> alone, together(callers);
    for (const Case &c : cases) alone.push_back(compute(c, 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds / 4; ++r) together[t] = compute(cases[t], threads_each);
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < callers; ++t) {
        ASSERT_EQ(alone[t].status, TOVI_OK) << cases[t].describe();
        EXPECT_EQ(together[t].status, TOVI_OK);
        EXPECT_EQ(first_difference(alone[t].score, together[t].score), -1) << "caller " << t;
        EXPECT_EQ(together[t].sums, alone[t].sums) << "caller " << t;
        EXPECT_EQ(first_difference(alone[t].per_item, together[t].per_item), -1) << "caller " << t;
    }
}

TEST(Concurrency, ShepardCallsAtOnceMatchSingleCalls) {
    // Four callers, four threads each: the blocks' sums, the pairs gathered
    // for the ranks under a lock, the ranks sorted on threads (over 2^15
    // pairs), the histograms added after the join.
    constexpr int callers = 4, threads_each = 4, n = 300;
    struct Result {
        tovi_shepard_figures f{};
        std::vector<long long> histogram = std::vector<long long>(16 * 16);
        int status = -1;
    };
    std::vector<std::vector<double>> xs(callers), ys(callers);
    std::mt19937_64 g(17);
    std::normal_distribution<double> normal;
    for (int t = 0; t < callers; ++t) {
        for (int k = 0; k < n * 4; ++k) xs[t].push_back(normal(g));
        for (int k = 0; k < n * 2; ++k) ys[t].push_back(t % 2 ? std::round(normal(g)) : normal(g));
    }
    auto compute = [&](int t, int threads) {
        tovi_request q{};
        q.nitem = n;
        q.x = {xs[t].data(), TOVI_COORDINATES, 4, TOVI_EUCLIDEAN};
        q.y = {ys[t].data(), TOVI_COORDINATES, 2, TOVI_MANHATTAN};
        q.complete = 1;
        q.threads = threads;
        Result r;
        r.status = tovi_shepard(&q, t < 2 ? 1'000'000 : 20'000, 5, 16, r.histogram.data(), &r.f);
        return r;
    };
    std::vector<Result> alone, together(callers);
    for (int t = 0; t < callers; ++t) alone.push_back(compute(t, 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds / 4; ++r) together[t] = compute(t, threads_each);
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < callers; ++t) {
        ASSERT_EQ(alone[t].status, TOVI_OK);
        EXPECT_EQ(together[t].status, TOVI_OK);
        EXPECT_TRUE(same_figures(together[t].f, alone[t].f)) << "caller " << t;
        EXPECT_EQ(together[t].histogram, alone[t].histogram) << "caller " << t;
    }
}

}  // namespace
