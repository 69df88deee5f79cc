// The Shepard diagram's figures against their plain reference (metrics,
// matrices, ties, missing values, NaN and infinite entries, n = 2 and 3), a
// case worked by hand, the same bits for every thread count, the sample of
// pairs by seed, and the requests refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reference/shepard_reference.h"
#include "support/cross_host_cases.h"
#include "support/random_case.h"
#include "support/same_figures.h"
#include "tovi_ext.h"

namespace {

using testing_support::same_figures;
using reference::Side;
using testing_support::same_bits;

// Checks tovi_shepard's stress, scale, correlations, counts and histogram. The helpers
// coordinates, square_of, condensed_of and by_rows_of make a Side in each layout, run turns two of
// them into a request and returns an Outcome, and expect_reference compares that Outcome with the
// reference's figures. Most tests go through run; the refusals and the cancelling build their
// requests by hand to alter single fields. Data come from generators with fixed seeds, so the
// order of the draws fixes each case. The shared table is checked to the bit.
struct Outcome {
    int status;
    tovi_shepard_figures f;
    std::vector<long long> histogram;
};

// The result points into s.values, so the Side must outlive the request and must not grow in
// between.
tovi_representation rep_of(const Side &s) { return {s.values.data(), s.layout, s.dim, s.metric}; }

// With nbins 0 the histogram is empty and a null pointer is passed, which asks for no histogram.
// max_pairs 0 asks for no Spearman's rho.
Outcome run(const Side &x, const Side &y, int n, int complete, long long max_pairs, std::uint64_t seed, int nbins,
        int threads = 1) {
    tovi_request q{};
    q.nitem = n;
    q.x = rep_of(x);
    q.y = rep_of(y);
    q.complete = complete;
    q.threads = threads;
    Outcome r{};
    // Cells start at -1, which no count can be, so a cell the call failed to write shows in any
    // comparison.
    r.histogram.assign(static_cast<std::size_t>(nbins) * nbins, -1);
    // Clearing the raw bytes covers any padding too, which matters because the test of sampled
    // pairs compares part of this struct with memcmp.
    std::memset(&r.f, 0, sizeof r.f);
    r.status = tovi_shepard(&q, max_pairs, seed, nbins, nbins ? r.histogram.data() : nullptr, &r.f);
    return r;
}

// With levels above 0 the values are the integers 0 to levels - 1, which makes ties; otherwise
// they are normal. The generator is passed by reference and moves on, so successive calls give
// different data.
Side coordinates(int n, int dim, int metric, std::mt19937_64 &rng, int levels = 0) {
    Side s;
    s.layout = TOVI_COORDINATES;
    s.dim = dim;
    s.metric = metric;
    std::normal_distribution<double> normal;
    // The upper bound falls back to 0 when no levels are asked for, as the distribution requires
    // its lower bound not to exceed its upper.
    std::uniform_int_distribution<int> level(0, levels > 0 ? levels - 1 : 0);
    for (int k = 0; k < n * dim; ++k) s.values.push_back(levels > 0 ? level(rng) : normal(rng));
    return s;
}

// A square matrix (column-major) of the coordinates' Euclidean distances,
// made asymmetric by `skew` above the diagonal.
Side square_of(const Side &c, int n, double skew) {
    // With skew 0.25 a distance of 2 is stored as 2.25 at row i, column j for i < j and as 2 at
    // its mirror place, so reading the wrong triangle changes the result.
    Side s;
    s.layout = TOVI_SQUARE;
    s.values.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double d = 0;
            for (int k = 0; k < c.dim; ++k) {
                const double e = c.values[i + k * n] - c.values[j + k * n];
                d += e * e;
            }
            s.values[i + static_cast<std::size_t>(j) * n] = std::sqrt(d) + (i < j ? skew : 0.0);
        }
    return s;
}

// Takes the entries above the diagonal, row by row: for n = 3 the pairs (0, 1), (0, 2), (1, 2), n
// * (n - 1) / 2 values in all. Of an asymmetric square, only row i's view would survive.
Side condensed_of(const Side &square, int n) {
    Side s;
    s.layout = TOVI_CONDENSED;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) s.values.push_back(square.values[i + static_cast<std::size_t>(j) * n]);
    return s;
}

// Entry (i, j) moves from i + j * n to i * n + j; for n = 3, entry (0, 1) goes from position 3 to
// position 1. The loop reads the untouched square, since reading s would pick up entries already
// overwritten.
Side by_rows_of(const Side &square, int n) {
    Side s = square;
    s.layout = TOVI_SQUARE_BY_ROWS;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s.values[static_cast<std::size_t>(i) * n + j] = square.values[i + j * n];
    return s;
}

// NaN needs its own branch because EXPECT_NEAR fails whenever either value is NaN. The tolerance
// is 1e-12 absolute up to a size of 1 and relative beyond it.
void expect_near(double got, double want, const std::string &what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    } else {
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
    }
}

void expect_reference(const Side &x, const Side &y, int n, int complete, long long max_pairs, std::uint64_t seed,
                      int nbins, const std::string &what) {
    // Three threads are used throughout, so every comparison with the reference also goes through
    // the threaded path.
    const Outcome got = run(x, y, n, complete, max_pairs, seed, nbins, 3);
    // This leaves only the helper, not the test that called it, so a refused case is reported and
    // the test's later cases still run.
    ASSERT_EQ(got.status, TOVI_OK) << what;
    const reference::ShepardFigures want = reference::shepard(x, y, n, complete, max_pairs, seed, nbins);
    expect_near(got.f.normalized_stress, want.normalized_stress, what + ": normalized stress");
    expect_near(got.f.scale_normalized_stress, want.scale_normalized_stress, what + ": scaled stress");
    expect_near(got.f.scale, want.scale, what + ": scale");
    expect_near(got.f.pearson_r, want.pearson_r, what + ": Pearson");
    expect_near(got.f.spearman_rho, want.spearman_rho, what + ": Spearman");
    EXPECT_EQ(got.f.pairs, want.pairs) << what;
    EXPECT_EQ(got.f.left_out, want.left_out) << what;
    EXPECT_EQ(got.f.spearman_pairs, want.spearman_pairs) << what;
    EXPECT_EQ(got.f.spearman_sampled != 0, want.sampled) << what;
    // The ends of the ranges are held to the bit, as the bins are laid out between them: a
    // slightly different end could move a pair to the next cell and break the exact comparison of
    // the histograms.
    for (auto [g, w] : {std::pair{got.f.x_low, want.x_low}, {got.f.x_high, want.x_high}, {got.f.y_low, want.y_low},
                        {got.f.y_high, want.y_high}})
        EXPECT_TRUE(same_bits(g, w)) << what << ": range " << g << " vs " << w;
    EXPECT_EQ(got.histogram, want.histogram) << what;
}

TEST(Shepard, EqualsItsReferenceForEveryMetricAndLayout) {
    std::mt19937_64 rng(7);
    // 61 items make 1830 pairs, far under the limit of 1'000'000 used below, so rho is taken over
    // every pair.
    const int n = 61;
    const Side base = coordinates(n, 5, TOVI_EUCLIDEAN, rng);
    for (int metric : {TOVI_EUCLIDEAN, TOVI_SQEUCLIDEAN, TOVI_CORRELATION, TOVI_INNER, TOVI_COSINE, TOVI_MANHATTAN,
                       TOVI_CHEBYSHEV}) {
        // x keeps the same coordinates and only changes its metric, while y is drawn anew each
        // time from the shared generator.
        Side x = base, y = coordinates(n, 3, metric, rng);
        x.metric = metric;
        expect_reference(x, y, n, 1, 1'000'000, 0, 16, "metric " + std::to_string(metric));
    }
    // One matrix serves all the layouts. In the skewed one, a mix-up of rows and columns would
    // lose the 0.25 above the diagonal and part from the reference.
    const Side square = square_of(base, n, 0.0), skewed = square_of(base, n, 0.25);
    const Side emb = coordinates(n, 2, TOVI_EUCLIDEAN, rng);
    expect_reference(square, emb, n, 1, 1'000'000, 0, 9, "square");
    expect_reference(skewed, emb, n, 1, 1'000'000, 0, 9, "an asymmetric square: row i's view");
    expect_reference(condensed_of(square, n), emb, n, 1, 1'000'000, 0, 9, "condensed");
    expect_reference(by_rows_of(skewed, n), emb, n, 1, 1'000'000, 0, 9, "square by rows");
    expect_reference(emb, condensed_of(square, n), n, 1, 1'000'000, 0, 9, "a matrix as the embedding");
}

TEST(Shepard, EqualsItsReferenceOnTiesMissingValuesAndFewItems) {
    std::mt19937_64 rng(11);
    // Integer coordinates of 3 levels: most distances tie on both sides.
    for (int n : {2, 3, 4, 9, 40}) {
        // Two coordinates of 0 to 2 give Manhattan distances from 0 to 4, and one coordinate gives
        // 0 to 2, so many pairs share a rank. n = 2 leaves a single pair, for which the
        // correlations are NaN.
        const Side x = coordinates(n, 2, TOVI_MANHATTAN, rng, 3), y = coordinates(n, 1, TOVI_EUCLIDEAN, rng, 3);
        expect_reference(x, y, n, 1, 1'000'000, 0, 4, "ties, n = " + std::to_string(n));
    }
    // The missing code: distances over the coordinates present in both.
    Side x = coordinates(30, 4, TOVI_EUCLIDEAN, rng), y = coordinates(30, 2, TOVI_CORRELATION, rng);
    // Values are column-major with 30 items, so position 44 is item 14's second coordinate and 80
    // is item 20's third. Each affected item still keeps three of its four.
    for (int k : {3, 17, 44, 80}) x.values[static_cast<std::size_t>(k)] = TOVI_MISSING_CODE;
    y.values[5] = TOVI_MISSING_CODE;
    expect_reference(x, y, 30, 0, 1'000'000, 0, 8, "missing values");
}

TEST(Shepard, LeavesOutPairsWithValuesNotFinite) {
    std::mt19937_64 rng(3);
    const int n = 12;
    const Side c = coordinates(n, 3, TOVI_EUCLIDEAN, rng);
    // The matrix starts out symmetric, so the edits below are the only differences between its two
    // triangles.
    Side square = square_of(c, n, 0.0);
    square.values[1 + 5 * n] = std::nan("");                          // pair (1, 5)
    square.values[2 + 7 * n] = std::numeric_limits<double>::infinity();  // pair (2, 7)
    square.values[7 + 2 * n] = 1.0;                                    // below the diagonal: not read
    const Side y = coordinates(n, 2, TOVI_EUCLIDEAN, rng);
    expect_reference(square, y, n, 1, 1'000'000, 0, 5, "NaN and infinity");
    // Only the two spoiled pairs are left out. Had the finite 1.0 below the diagonal been read for
    // pair (2, 7), the count would be 1. This call also goes without a histogram.
    EXPECT_EQ(run(square, y, n, 1, 100, 0, 0).f.left_out, 2);
    // Values at the ends of the doubles: a range beyond them still bins
    // (the figures' squares overflow, as in any sum of doubles).
    Side wide = square;
    // The two entries lie 3.4e308 apart, more than the largest double of about 1.8e308, so a bin
    // width taken as plain high minus low would be infinite.
    wide.values[3 + 4 * n] = 1.7e308;
    wide.values[0 + 1 * n] = -1.7e308;
    const Outcome binned = run(wide, y, n, 1, 0, 0, 5, 2);
    ASSERT_EQ(binned.status, TOVI_OK);
    EXPECT_EQ(binned.histogram, reference::shepard(wide, y, n, 1, 0, 0, 5).histogram);
    // Both the sum of squared differences and the sum it is divided by overflow to infinity, and
    // infinity over infinity is NaN.
    EXPECT_TRUE(std::isnan(binned.f.normalized_stress));
    // No pair left: every figure NaN, nothing counted.
    Side all_nan = square;
    for (double &v : all_nan.values) v = std::nan("");
    const Outcome none = run(all_nan, y, n, 1, 100, 0, 3);
    ASSERT_EQ(none.status, TOVI_OK);
    EXPECT_EQ(none.f.pairs, 0);
    // 12 items make 66 pairs, every one of them left out and none counted.
    EXPECT_EQ(none.f.left_out, n * (n - 1) / 2);
    for (double v : {none.f.normalized_stress, none.f.scale_normalized_stress, none.f.pearson_r,
                     none.f.spearman_rho, none.f.x_low})
        EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(none.histogram, std::vector<long long>(9, 0));
}

// Points 0, 1, 3 on a line, and the same stretched twice: distances 1, 3,
// 2 and 2, 6, 4. Stress sum (d - 2d)^2 / sum d^2 = 1; the best scale 1/2
// makes it 0; both correlations 1.
TEST(Shepard, AStretchedLineWorkedByHand) {
    Side x{TOVI_COORDINATES, 1, TOVI_EUCLIDEAN, {0, 1, 3}}, y{TOVI_COORDINATES, 1, TOVI_EUCLIDEAN, {0, 2, 6}};
    // The limit of 10 exceeds the 3 pairs, so nothing is sampled.
    const Outcome r = run(x, y, 3, 1, 10, 0, 2);
    ASSERT_EQ(r.status, TOVI_OK);
    EXPECT_EQ(r.f.normalized_stress, 1.0);
    // The scale is the sum of the products over the sum of y's squares: (2 + 18 + 8) / (4 + 36 +
    // 16) = 28 / 56 = 1/2. Such small whole numbers are exact in doubles, so equality can be asked
    // for.
    EXPECT_EQ(r.f.scale, 0.5);
    EXPECT_EQ(r.f.scale_normalized_stress, 0.0);
    EXPECT_DOUBLE_EQ(r.f.pearson_r, 1.0);
    EXPECT_EQ(r.f.spearman_rho, 1.0);
    EXPECT_EQ(r.f.pairs, 3);
    // With two bins, x's range splits at 2 and y's at 4. The expected counts put a value on the
    // split in the upper bin and the top end in the last, so the pair (1, 2) is alone in the low
    // cell while (2, 4) and (3, 6) share the high one.
    EXPECT_EQ((std::vector<double>{r.f.x_low, r.f.x_high, r.f.y_low, r.f.y_high}), (std::vector<double>{1, 3, 2, 6}));
    // d_X 1 and 2 in the first bin (1 .. 2 is [1, 2)), 3 in the last; so d_Y.
    EXPECT_EQ(r.histogram, (std::vector<long long>{1, 0, 0, 2}));
    // Two items: one pair, no correlation.
    const Outcome two = run(Side{TOVI_COORDINATES, 1, TOVI_EUCLIDEAN, {0, 1}}, Side{TOVI_COORDINATES, 1, TOVI_EUCLIDEAN, {0, 3}},
                        2, 1, 10, 0, 1);
    ASSERT_EQ(two.status, TOVI_OK);
    // The distances are 1 and 3, so the stress is (1 - 3)^2 / 1^2 = 4. A scale of 1/3 fits a
    // single pair perfectly, and with one pair neither side varies, which leaves both correlations
    // undefined.
    EXPECT_EQ(two.f.normalized_stress, 4.0);
    EXPECT_EQ(two.f.scale_normalized_stress, 0.0);
    EXPECT_TRUE(std::isnan(two.f.pearson_r));
    EXPECT_TRUE(std::isnan(two.f.spearman_rho));
}

TEST(Shepard, SameBitsForEveryThreadCount) {
    std::mt19937_64 rng(5);
    const int n = 203;  // blocks of eight rows and a short last one
    const Side x = coordinates(n, 7, TOVI_EUCLIDEAN, rng), y = coordinates(n, 2, TOVI_COSINE, rng);
    // The 203 items make 20 503 pairs, so the three limits reach three paths: rho skipped, rho
    // from a sample, and rho from every pair.
    for (long long max_pairs : {0LL, 5'000LL, 1'000'000LL}) {
        const Outcome one = run(x, y, n, 1, max_pairs, 9, 32, 1);
        ASSERT_EQ(one.status, TOVI_OK);
        // 203 rows in blocks of eight are 25 full blocks and one of three rows, so 26 threads is
        // one for each block and 64 is more threads than blocks.
        for (int threads : {2, 3, 8, 26, 64}) {
            const Outcome many = run(x, y, n, 1, max_pairs, 9, 32, threads);
            ASSERT_EQ(many.status, TOVI_OK);
            EXPECT_TRUE(same_figures(one.f, many.f)) << threads << " threads";
            EXPECT_EQ(one.histogram, many.histogram) << threads << " threads";
        }
    }
}

// Above 2^15 pairs the ranks are sorted on several threads: the same bits,
// with ties and without.
TEST(Shepard, SameBitsWhenTheRanksAreSortedOnThreads) {
    std::mt19937_64 rng(8);
    const int n = 400;  // 79 800 pairs
    const Side x = coordinates(n, 3, TOVI_EUCLIDEAN, rng), y = coordinates(n, 2, TOVI_EUCLIDEAN, rng);
    // The tied data take few values: distances 0 to 6 for xt and 0 to 4 for yt. Nearly 80 000
    // pairs then fall into long runs of equal values, which threads sorting separate parts must
    // still give the same mean rank.
    const Side xt = coordinates(n, 2, TOVI_MANHATTAN, rng, 4), yt = coordinates(n, 1, TOVI_MANHATTAN, rng, 5);
    for (const auto &[a, b] : {std::pair{&x, &y}, {&xt, &yt}}) {
        const Outcome one = run(*a, *b, n, 1, 1'000'000, 0, 0, 1);
        for (int threads : {2, 5, 16}) {
            const Outcome many = run(*a, *b, n, 1, 1'000'000, 0, 0, threads);
            EXPECT_TRUE(same_figures(one.f, many.f)) << threads << " threads";
        }
        const std::vector<double> dx = reference::shepard_pairs(*a, *b, n, 1).x, dy = reference::shepard_pairs(*a, *b, n, 1).y;
        // Equal bits only show that the thread counts agree with each other; this ties the shared
        // value to the reference's rho of the same pairs.
        EXPECT_NEAR(one.f.spearman_rho, reference::spearman(dx, dy), 1e-12);
    }
}

TEST(Shepard, SamplesPairsBySeed) {
    std::mt19937_64 rng(13);
    const int n = 150;  // 11 175 pairs
    const Side x = coordinates(n, 4, TOVI_EUCLIDEAN, rng), y = coordinates(n, 2, TOVI_EUCLIDEAN, rng);
    // The limit of 20'000 is above the number of pairs, so this run uses them all and serves as
    // the whole to compare the samples with.
    const Outcome all = run(x, y, n, 1, 20'000, 0, 0);
    // a and b differ only in their thread count, a and c only in their seed.
    const Outcome a = run(x, y, n, 1, 2'000, 42, 0), b = run(x, y, n, 1, 2'000, 42, 0, 5), c = run(x, y, n, 1, 2'000, 43, 0);
    EXPECT_EQ(all.f.spearman_sampled, 0);
    EXPECT_EQ(all.f.spearman_pairs, n * (n - 1) / 2);
    EXPECT_EQ(a.f.spearman_sampled, 1);
    // About 2 000 pairs (the binomial's sd is 41).
    EXPECT_NEAR(static_cast<double>(a.f.spearman_pairs), 2'000.0, 250.0);
    // The sample must depend on the seed and not on which thread meets a pair, so the count and
    // rho both have to match.
    EXPECT_TRUE(same_bits(a.f.spearman_rho, b.f.spearman_rho));
    EXPECT_EQ(a.f.spearman_pairs, b.f.spearman_pairs);
    // Another seed may by chance keep the same number of pairs, so the check fails only if the
    // count and rho both agree.
    EXPECT_NE(a.f.spearman_pairs == c.f.spearman_pairs && a.f.spearman_rho == c.f.spearman_rho, true);
    // The sample changes rho only; near the whole's.
    EXPECT_EQ(std::memcmp(&a.f, &all.f, offsetof(tovi_shepard_figures, spearman_rho)), 0);
    EXPECT_NEAR(a.f.spearman_rho, all.f.spearman_rho, 0.1);
    // The reference draws its pairs by its own written-out hash, so this holds only if the library
    // keeps exactly the same pairs. The histogram still counts every pair, not just the sampled
    // ones.
    expect_reference(x, y, n, 1, 2'000, 42, 6, "a sample");
    // max_pairs 0 skips rho.
    const Outcome skipped = run(x, y, n, 1, 0, 0, 0);
    EXPECT_TRUE(std::isnan(skipped.f.spearman_rho));
    EXPECT_EQ(skipped.f.spearman_pairs, 0);
    EXPECT_EQ(skipped.f.spearman_sampled, 0);
}

TEST(Shepard, RefusesWhatItCannotServe) {
    std::mt19937_64 rng(1);
    const Side x = coordinates(10, 2, TOVI_EUCLIDEAN, rng), y = coordinates(10, 2, TOVI_EUCLIDEAN, rng);
    tovi_request q{};
    q.nitem = 10;
    q.x = rep_of(x);
    q.y = rep_of(y);
    q.complete = 1;
    q.threads = 1;
    tovi_shepard_figures f{};
    long long h[4];
    // This accepted call is the baseline: the refusals below each change a single thing, apart
    // from the missing-value case, which needs two fields together.
    EXPECT_EQ(tovi_shepard(&q, 10, 0, 2, h, &f), TOVI_OK);
    EXPECT_EQ(tovi_shepard(nullptr, 10, 0, 2, h, &f), TOVI_INVALID);
    EXPECT_EQ(tovi_shepard(&q, 10, 0, 2, h, nullptr), TOVI_INVALID);
    EXPECT_EQ(tovi_shepard(&q, -1, 0, 2, h, &f), TOVI_INVALID);
    EXPECT_EQ(tovi_shepard(&q, tovi_shepard_most_pairs() + 1, 0, 2, h, &f), TOVI_INVALID);
    EXPECT_EQ(tovi_shepard(&q, 10, 0, 1025, h, &f), TOVI_INVALID);
    // A null histogram goes only with nbins 0; with two bins on a side it is refused.
    EXPECT_EQ(tovi_shepard(&q, 10, 0, 2, nullptr, &f), TOVI_INVALID);
    const int items[] = {0, 1};
    // Each variant is a fresh copy of the accepted request, so no change carries over to the next.
    tovi_request listed = q;
    listed.items = items;
    listed.nlisted = 2;
    EXPECT_EQ(tovi_shepard(&listed, 10, 0, 2, h, &f), TOVI_INVALID);
    tovi_request one = q;
    one.nitem = 1;
    EXPECT_EQ(tovi_shepard(&one, 10, 0, 2, h, &f), TOVI_INVALID);
    tovi_request no_threads = q;
    no_threads.threads = 0;
    EXPECT_EQ(tovi_shepard(&no_threads, 10, 0, 2, h, &f), TOVI_INVALID);
    tovi_request inner_missing = q;
    // The data hold no missing value: announcing that some may be missing is enough for inner
    // products to be refused.
    inner_missing.complete = 0;
    inner_missing.y.metric = TOVI_INNER;
    EXPECT_EQ(tovi_shepard(&inner_missing, 10, 0, 2, h, &f), TOVI_INVALID);
    EXPECT_EQ(tovi_shepard_default_max_pairs(), 50'000'000);
}

TEST(Shepard, StopsWhenCancelled) {
    std::mt19937_64 rng(2);
    const Side x = coordinates(100, 2, TOVI_EUCLIDEAN, rng), y = coordinates(100, 2, TOVI_EUCLIDEAN, rng);
    tovi_request q{};
    q.nitem = 100;
    q.x = rep_of(x);
    q.y = rep_of(y);
    q.complete = 1;
    q.threads = 2;
    // The flag is raised before the call starts, so the outcome does not depend on timing.
    const volatile int flag = 1;
    q.cancel = &flag;
    long long done = -1;
    q.done = &done;
    tovi_shepard_figures f{};
    // The marker shows that a cancelled call leaves the caller's figures untouched; likewise done
    // starts at -1 so that the 0 found afterwards must have been written by the call.
    f.pairs = -7;
    EXPECT_EQ(tovi_shepard(&q, 10, 0, 0, nullptr, &f), TOVI_CANCELLED);
    EXPECT_EQ(f.pairs, -7);
    EXPECT_EQ(done, 0);
    q.cancel = nullptr;
    // The temporary vector lives until the end of the whole expression, so its 4 x 4 cells are
    // valid during the call.
    EXPECT_EQ(tovi_shepard(&q, 10, 0, 4, std::vector<long long>(16).data(), &f), TOVI_OK);
    EXPECT_EQ(done, 200);  // two passes of 100 rows
}

// tests/cases/shepard.csv: the figures that every host's tests expect to
// the bit, here from the core itself (the hosts read the same rows).
TEST(Shepard, GivesTheTableEveryHostShares) {
    const std::string dir = TOVI_CASES_DIR;
    std::ifstream table(dir + "/shepard.csv");
    ASSERT_TRUE(table) << dir;
    std::string line;
    // The first line holds the column names and is dropped.
    std::getline(table, line);
    int rows = 0;
    while (std::getline(table, line)) {
        const std::vector<std::string> f = testing_support::split(line, ',');
        // A row holds the case's name, metric, pair limit and seed, then five figures and three
        // counts. The check comes first because the fields are read by position.
        ASSERT_EQ(f.size(), 12u) << line;
        int n = 0, xdim = 0, ydim = 0;
        bool xmissing = false, ymissing = false;
        // Reading the matrix is what sets n and xdim, so the Side starts with dimension 0 and gets
        // its real one afterwards.
        Side x{TOVI_COORDINATES, 0, tovi_metric_code(f[1].c_str()),
               testing_support::read_matrix(dir + "/" + f[0] + ".x.csv", n, xdim, xmissing)};
        // This read sets n again, so a case's two matrices must have the same number of rows. The
        // table gives one metric, used for both sides.
        Side y{TOVI_COORDINATES, 0, x.metric, testing_support::read_matrix(dir + "/" + f[0] + ".y.csv", n, ydim, ymissing)};
        x.dim = xdim;
        y.dim = ydim;
        const Outcome got = run(x, y, n, xmissing || ymissing ? 0 : 1, std::stoll(f[2]), std::stoull(f[3]), 0, 2);
        ASSERT_EQ(got.status, TOVI_OK) << line;
        // strtod reads the text nan as a NaN, so a row can expect an undefined figure. As the bits
        // are compared, the table's decimals must carry enough digits to give back the same
        // double.
        const double want[] = {std::strtod(f[4].c_str(), nullptr), std::strtod(f[5].c_str(), nullptr),
                               std::strtod(f[6].c_str(), nullptr), std::strtod(f[7].c_str(), nullptr),
                               std::strtod(f[8].c_str(), nullptr)};
        const double have[] = {got.f.normalized_stress, got.f.scale_normalized_stress, got.f.scale, got.f.pearson_r,
                               got.f.spearman_rho};
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(same_bits(have[k], want[k])) << line << ": figure " << k;
        EXPECT_EQ(got.f.pairs, std::stoll(f[9])) << line;
        EXPECT_EQ(got.f.left_out, std::stoll(f[10])) << line;
        EXPECT_EQ(got.f.spearman_pairs, std::stoll(f[11])) << line;
        ++rows;
    }
    // A table with nothing but its header would otherwise pass without testing anything.
    EXPECT_GT(rows, 0);
}

}  // namespace

// Inner products are dissimilarities of both signs: with entries of 1e30 and
// 1e0, the sum of x·y over the pairs cancels to a remainder some 10^30 times
// smaller than its largest terms, which rounded products alone would bury.
TEST(Shepard, ScaleKeepsWhatProductsOfBothSignsLeave) {
    std::mt19937_64 rng(99);
    const double large[] = {1e30, -7.1e29}, small[] = {0.0, 1.0, -1.0, 2.0, 0.5, -3.0, 1e-3, -0.25};
    std::uniform_int_distribution<int> pick(0, 9), dim_of(1, 3);
    // One pick in five is large when that is allowed. Otherwise 8 and 9 wrap round to the first
    // two small values, so 0 and 1 come up twice as often as the rest.
    auto entry = [&](bool with_large) {
        const int k = pick(rng);
        return with_large && k >= 8 ? large[k - 8] : small[k % 8];
    };
    const int n = 10;
    int cancelling = 0;
    for (int t = 0; t < 20000; ++t) {
        Side x;
        x.layout = TOVI_COORDINATES;
        x.dim = dim_of(rng);
        x.metric = TOVI_INNER;
        for (int k = 0; k < n * x.dim; ++k) x.values.push_back(entry(true));
        Side y;
        y.layout = TOVI_SQUARE_BY_ROWS;
        // In a 10 x 10 matrix the positions divisible by 11 are the diagonal, set to 0. The other
        // entries may have either sign, which is what lets the products cancel.
        for (int k = 0; k < n * n; ++k) y.values.push_back(k % (n + 1) == 0 ? 0.0 : entry(false));
        const Outcome got = run(x, y, n, 1, 0, 0, 0);
        ASSERT_EQ(got.status, TOVI_OK);
        const reference::ShepardFigures want = reference::shepard(x, y, n, 1, 0, 0, 0);
        // Without a scale in the reference there is no error to bound, so it is enough that the
        // library reports NaN too.
        if (std::isnan(want.scale)) {
            EXPECT_TRUE(std::isnan(got.f.scale));
            continue;
        }
        // The sum's own error is that of twice the precision: about 2^-104
        // of the sum of |x·y| over the pairs.
        const reference::PairList p = reference::shepard_pairs(x, y, n, 1);
        // The scale is the sum of x·y over the sum of y², so an error in the first sum reaches the
        // scale divided by syy.
        long double magnitude = 0, syy = 0;
        for (std::size_t k = 0; k < p.x.size(); ++k) {
            magnitude += std::fabs(static_cast<long double>(p.x[k]) * p.y[k]);
            syy += static_cast<long double>(p.y[k]) * p.y[k];
        }
        // The first term is the usual relative tolerance. The second allows for cancelling, and
        // 1e-28 leaves room above 2^-104, which is about 5e-32.
        const double bound = 1e-12 * std::fabs(want.scale) + 1e-28 * static_cast<double>(magnitude / syy);
        // Counts the cases whose sum is over 10^20 times smaller than the sum of its terms' sizes,
        // beyond the roughly 16 digits of a double. The check after the loop makes sure the random
        // data really reach this.
        cancelling += std::fabs(want.scale) * 1e20 < magnitude / syy;
        ASSERT_LE(std::fabs(got.f.scale - want.scale), bound) << "case " << t;
    }
    EXPECT_GT(cancelling, 0) << "no case cancelled";
}
