// The curves from a sample of items: the seeded draw against its rule, the
// estimates and standard errors against the plain reference, a sample of
// every item against the whole call, the same bits on any thread count,
// the refusals, and whether the exact curves lie within the standard
// errors of samples as often as they should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference/literal_qtovi.h"
#include "reference/sample_reference.h"
#include "tovi_ext.h"

namespace {

using Sums = std::vector<long long>;

// Checks the library's drawing of item samples and the quality curves, figures and standard errors
// it estimates from them. The SampleQuality tests build data with make_data, wrap it through
// request_for, and mostly call through sampled, which allocates the outputs and returns them
// together. Results are held against the reference namespace, against tovi_quality over every
// item, or against another run of the same call. Arrays are column-major with K running fastest,
// so curve c at K = k + 1 sits at c * max_k + k. A request borrows pointers into Data and the item
// list, so both must outlive the call.
struct Data {
    std::string what;
    int n, xdim, ydim, metric, complete;
    std::vector<double> x, y;
};

// An embedding that keeps part of the structure: y is x's first two
// coordinates plus noise; "grid" draws from three values (ties), and
// "missing" leaves some reference coordinates out.
Data make_data(const std::string &kind, int n, std::uint64_t seed) {
    // One generator feeds x, then y, then the gaps, so the order of the loops below is part of the
    // data: moving a draw changes every value after it for the same seed.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 2);
    Data d{kind + " n=" + std::to_string(n), n, 5, 2, TOVI_SQEUCLIDEAN, 1, {}, {}};
    d.x.resize(static_cast<std::size_t>(n) * d.xdim);
    // Both matrices are column-major, item i's coordinate c at i + c * n. The y loop reads x at
    // the same position, so ydim must not exceed xdim; here they are 2 and 5.
    d.y.resize(static_cast<std::size_t>(n) * d.ydim);
    for (double &v : d.x) v = kind == "grid" ? small(rng) : normal(rng);
    for (int c = 0; c < d.ydim; ++c)
        for (int i = 0; i < n; ++i)
            d.y[i + c * n] = kind == "grid" ? small(rng) : d.x[i + c * n] + 0.7 * normal(rng);
    // The gaps go in after y is filled, so y is built from real coordinates and never from -1e20.
    // The flag has to be lowered with them, as request_for passes it on to the library.
    if (kind == "missing") {
        d.complete = 0;
        std::bernoulli_distribution gap(0.15);
        // Only even positions can become gaps, each with probability 0.15. With an even n such as
        // 12, position i + c * n is even just when i is, so odd items stay whole; with an odd n
        // such as 5 the affected items alternate from column to column.
        for (std::size_t i = 0; i < d.x.size(); i += 2)
            if (gap(rng)) d.x[i] = -1e20;
    }
    return d;
}

// A null list asks for every item and gives nlisted 0; a list gives its own length. Members not
// named here stay zero or null through the braces, so no test in this file passes a cancel flag or
// a progress counter.
tovi_request request_for(const Data &d, int threads, const std::vector<int> *items) {
    tovi_request q{};
    q.nitem = d.n;
    q.x = {d.x.data(), TOVI_COORDINATES, d.xdim, d.metric};
    q.y = {d.y.data(), TOVI_COORDINATES, d.ydim, d.metric};
    q.complete = d.complete;
    // The list's storage is borrowed, not copied into the request, so a temporary vector must not
    // be handed in unless the call to the library ends before it does.
    q.items = items ? items->data() : nullptr;
    q.nlisted = items ? static_cast<int>(items->size()) : 0;
    q.threads = threads;
    return q;
}

// Two NaNs count as equal whatever their payload, which a plain == would deny. Otherwise the bytes
// decide, so 0.0 and -0.0 differ here although == calls them equal.
bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The rows of per_item follow the item list when there is one, else the items 0 to n - 1. The se
// array has the same layout as curves, and scalars_se the same as scalars.
struct Sampled {
    Sums sums;
    std::vector<double> per_item, curves, se, scalars, scalars_se;
};

// Sizes every output from the request: 40 items and one K give per_item 40 * TOVI_QUALITY_PER_ITEM
// cells. An empty ks leaves per_item empty and passes a count of 0.
Sampled sampled(const Data &d, const std::vector<int> *items, int max_k, const std::vector<int> &ks, int threads = 1) {
    const std::size_t rows = items ? items->size() : static_cast<std::size_t>(d.n);
    Sampled s{Sums(TOVI_QUALITY_SUMS * max_k, 0), std::vector<double>(rows * TOVI_QUALITY_PER_ITEM * ks.size()),
              std::vector<double>(TOVI_QUALITY_CURVES * max_k), std::vector<double>(TOVI_QUALITY_CURVES * max_k),
              std::vector<double>(TOVI_QUALITY_SCALARS), std::vector<double>(TOVI_QUALITY_SCALARS)};
    const tovi_request q = request_for(d, threads, items);
    // The status is checked with EXPECT because an ASSERT returns without a value, which a
    // function returning Sampled cannot do. After a refusal the caller therefore goes on with the
    // arrays as they stand.
    EXPECT_EQ(tovi_quality_sample(&q, max_k, ks.data(), static_cast<int>(ks.size()), s.sums.data(), s.per_item.data(),
                                  s.curves.data(), s.se.data(), s.scalars.data(), s.scalars_se.data()),
              TOVI_OK);
    return s;
}

// A standard error against the reference's: those of T, C and Q_NX's
// family come from exact integer squares (to rounding), the others from
// squares cut to 2^-42, which move s^2 by about 2^-42 (documented).
void expect_spread(double got, double want, bool cut, int m) {
    // Errors from exact integers differ from the reference by rounding alone, so they are held to
    // a relative 1e-12; the small absolute term covers an expected error of 0.
    if (!cut) {
        EXPECT_NEAR(got, want, 1e-12 * want + 1e-15);
        return;
    }
    // The cut shifts the variance by a fixed amount, so the squares are compared. Near zero the
    // roots would mislead: a shift of 2.3e-13 in the square of a zero error already moves the
    // error itself by about 4.8e-7.
    EXPECT_NEAR(got * got, want * want, 1e-9 * want * want + 1e-12 / (m - 1)) << got << " vs " << want;
}

TEST(SampleDraw, FollowsItsRuleAndTheSeed) {
    for (int n : {1, 2, 10, 1000})
        for (int m : {0, 1, n / 2, n - 1, n})
            for (unsigned long long seed : {0ULL, 1ULL, 0xffffffffffffffffULL}) {
                if (m < 0) continue;
                // The extra slot holds -7, which is no item number, so a write past m shows. It
                // also keeps the pointer non-null when m is 0.
                std::vector<int> items(static_cast<std::size_t>(m) + 1, -7);
                ASSERT_EQ(tovi_sample_items(n, m, seed, items.data()), TOVI_OK);
                EXPECT_EQ(items.back(), -7) << "wrote past m";
                // The guard slot must go before the comparison, which is of whole vectors and so
                // checks the length and the order of the items as well as the choice.
                items.pop_back();
                EXPECT_EQ(items, reference::sample_draw(n, m, seed)) << n << " " << m << " " << seed;
            }
    // Another seed, another sample; every item about equally often.
    std::vector<int> a(50), b(50), counts(1000, 0);
    ASSERT_EQ(tovi_sample_items(1000, 50, 1, a.data()), TOVI_OK);
    ASSERT_EQ(tovi_sample_items(1000, 50, 2, b.data()), TOVI_OK);
    EXPECT_NE(a, b);
    // Each seed draws 100 of 1000 items, so an item is expected 2000 * 0.1 = 200 times with
    // variance 2000 * 0.1 * 0.9 = 180. The seeds are fixed, so the outcome is the same on every
    // run.
    std::vector<int> draw(100);
    for (unsigned long long seed = 0; seed < 2000; ++seed) {
        ASSERT_EQ(tovi_sample_items(1000, 100, seed, draw.data()), TOVI_OK);
        for (int i : draw) ++counts[i];
    }
    // 200 expected per item; 5 standard deviations (sqrt(180)) either way.
    for (int i = 0; i < 1000; ++i) EXPECT_NEAR(counts[i], 200, 67) << "item " << i;
    // A real address is passed so that the first two refusals can only come from m, 6 being more
    // than 5 items and -1 below zero; the null pointer is tried on its own with a valid m.
    int unused = 0;
    EXPECT_EQ(tovi_sample_items(5, 6, 1, &unused), TOVI_INVALID);
    EXPECT_EQ(tovi_sample_items(5, -1, 1, &unused), TOVI_INVALID);
    EXPECT_EQ(tovi_sample_items(5, 2, 1, nullptr), TOVI_INVALID);
}

TEST(SampleSize, EachPurposeHasItsRangeAndOneSentence) {
    struct Case {
        long long n, m;
        int purpose;
        bool ok;
        const char *says;
    };
    // The rows sit on the ends of the ranges. A single item separates the purposes: it is enough
    // for a score but refused for quality, which needs two for a spread.
    const Case cases[] = {
        {10, 2, TOVI_FOR_QUALITY, true, ""},
        {10, 10, TOVI_FOR_QUALITY, true, ""},
        {10, 1, TOVI_FOR_QUALITY, false, "a sample of 1 items is too small: the standard errors need at least 2"},
        {10, 11, TOVI_FOR_QUALITY, false, "a sample of 11 items is more than the 10 items"},
        {10, 1, TOVI_FOR_SCORE, true, ""},
        {10, 0, TOVI_FOR_SCORE, false, "a sample of 0 items holds no item: it needs at least 1"},
    };
    for (const Case &c : cases) {
        tovi_finding f{};
        EXPECT_EQ(tovi_check_sample(c.n, c.m, c.purpose, &f), c.ok ? TOVI_OK : TOVI_INVALID) << c.m;
        EXPECT_EQ(f.fault, c.ok ? TOVI_FAULT_NONE : TOVI_FAULT_SAMPLE);
        // The whole sentence is compared, so changing the library's wording breaks this test; an
        // accepted size must leave the message empty.
        EXPECT_STREQ(f.message, c.says);
    }
    EXPECT_STREQ(tovi_fault_name(TOVI_FAULT_SAMPLE), "sample");
}

TEST(SampleQuality, MatchesTheReference) {
    for (const char *kind : {"distinct", "grid", "missing"})
        for (int n : {5, 12, 37, 80}) {
            const Data d = make_data(kind, n, 500 + n);
            std::vector<int> xranks(n * n), yranks(n * n), xrows(0);
            std::vector<double> xr(n * n), yr(n * n);
            // The ranks depend only on the data, so they are worked out once per data set and
            // shared by the three sample sizes.
            oracle::literal_ranks(d.x.data(), d.y.data(), n, d.xdim, d.ydim, d.metric, d.complete, xranks.data(),
                                  yranks.data(), xr.data(), yr.data());
            // For n = 12 the sizes are 2, 6 and 11: the fewest items that have a spread, a
            // middling share, and all but one. A sample of every item has its own test.
            for (int m : {2, n / 3 + 2, n - 1}) {
                SCOPED_TRACE(d.what + " m=" + std::to_string(m));
                std::vector<int> items(m);
                ASSERT_EQ(tovi_sample_items(n, m, 77, items.data()), TOVI_OK);
                // The curves run to n - 2, the largest K accepted. The figures need this full
                // length, since a shorter max_k makes them NaN.
                const int max_k = n - 2;
                const Sampled s = sampled(d, &items, max_k, {1}, 3);
                const reference::SampleEstimates want = reference::sample_estimates(n, items, xranks, yranks);
                // The library's flat array is read with stride max_k while the reference is
                // indexed by curve and K. From curve 5 on, the errors take the looser check for
                // cut squares.
                for (int c = 0; c < TOVI_QUALITY_CURVES; ++c)
                    for (int k = 0; k < max_k; ++k) {
                        const double se = static_cast<double>(want.se[c][k]);
                        EXPECT_NEAR(s.curves[c * max_k + k], static_cast<double>(want.curve[c][k]), 1e-12)
                            << "curve " << c << " K " << k + 1;
                        expect_spread(s.se[c * max_k + k], se, c >= 5, m);
                    }
                for (int f = 0; f < TOVI_QUALITY_SCALARS; ++f) {
                    EXPECT_NEAR(s.scalars[f], static_cast<double>(want.scalar[f]), 1e-12) << "figure " << f;
                    const double se = static_cast<double>(want.scalar_se[f]);
                    // The first two figures' errors come from the cut squares and share that
                    // tolerance. The rest come from a jackknife, and are compared directly.
                    if (f < 2) {
                        expect_spread(s.scalars_se[f], se, true, m);
                    } else {
                        // The jackknife's: K_max's from whole numbers, the
                        // means' from figures within 1e-12 of their values.
                        EXPECT_NEAR(s.scalars_se[f], se, f == 2 ? 1e-9 * se : 1e-10) << "figure se " << f;
                    }
                }
            }
        }
}

TEST(SampleQuality, EveryItemGivesTheWholeCallAndNoError) {
    for (const char *kind : {"distinct", "grid"}) {
        const int n = 60, max_k = n - 2;
        const Data d = make_data(kind, n, 3);
        SCOPED_TRACE(d.what);
        const std::vector<int> ks = {4, 30};
        Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
        std::vector<double> per_item(n * TOVI_QUALITY_PER_ITEM * ks.size()), curves(TOVI_QUALITY_CURVES * max_k),
            scalars(TOVI_QUALITY_SCALARS);
        const tovi_request q = request_for(d, 1, nullptr);
        ASSERT_EQ(tovi_quality(&q, max_k, ks.data(), 2, sums.data(), per_item.data()), TOVI_OK);
        tovi_quality_curves(n, max_k, sums.data(), curves.data());
        ASSERT_EQ(tovi_quality_scalars(n, max_k, sums.data(), scalars.data()), TOVI_OK);
        std::vector<int> all(n);
        // Drawing n of n gives a full list, which must behave like no list at all. The
        // cell-by-cell match of per_item holds for it only if the draw comes out in ascending
        // order, because rows follow the list.
        ASSERT_EQ(tovi_sample_items(n, n, 9, all.data()), TOVI_OK);
        const std::vector<int> *lists[] = {nullptr, &all};
        for (const std::vector<int> *items : lists) {
            const Sampled s = sampled(d, items, max_k, ks, 2);
            EXPECT_EQ(s.sums, sums);
            for (std::size_t c = 0; c < curves.size(); ++c) {
                EXPECT_TRUE(same_bits(s.curves[c], curves[c])) << "cell " << c;
                // With every item sampled nothing is left to estimate, so the error must be
                // exactly 0 and not merely small, although the items still differ among
                // themselves.
                EXPECT_EQ(s.se[c], 0.0) << "cell " << c;
            }
            for (int f = 0; f < TOVI_QUALITY_SCALARS; ++f) {
                EXPECT_TRUE(same_bits(s.scalars[f], scalars[f])) << "figure " << f;
                EXPECT_EQ(s.scalars_se[f], 0.0) << "figure " << f;
            }
            for (std::size_t c = 0; c < per_item.size(); ++c) ASSERT_TRUE(same_bits(s.per_item[c], per_item[c]));
        }
    }
}

TEST(SampleQuality, RowsAreTheWholeCallsAndThreadsChangeNoBit) {
    const int n = 301, max_k = n - 2, m = 40;
    const Data d = make_data("distinct", n, 11);
    const std::vector<int> ks = {10};
    std::vector<int> items(m);
    ASSERT_EQ(tovi_sample_items(n, m, 5, items.data()), TOVI_OK);
    // The same request on one thread and on four; the loop below wants identical bits in every
    // floating-point output, so the way rows are shared out must not alter any sum's rounding.
    const Sampled one = sampled(d, &items, max_k, ks, 1), four = sampled(d, &items, max_k, ks, 4);
    for (const auto &[a, b] : {std::pair{&one.curves, &four.curves}, std::pair{&one.se, &four.se},
                               std::pair{&one.scalars, &four.scalars}, std::pair{&one.scalars_se, &four.scalars_se},
                               std::pair{&one.per_item, &four.per_item}})
        for (std::size_t c = 0; c < a->size(); ++c) ASSERT_TRUE(same_bits((*a)[c], (*b)[c])) << c;
    // The same items listed in another order: the same estimates and
    // errors (the jackknife's groups follow the items, not the list).
    std::vector<int> reversed(items.rbegin(), items.rend());
    // per_item is left out of this comparison because its rows follow the list and so come out
    // reversed.
    const Sampled other_order = sampled(d, &reversed, max_k, ks, 3);
    for (const auto &[a, b] : {std::pair{&one.curves, &other_order.curves}, std::pair{&one.se, &other_order.se},
                               std::pair{&one.scalars, &other_order.scalars},
                               std::pair{&one.scalars_se, &other_order.scalars_se}})
        for (std::size_t c = 0; c < a->size(); ++c) ASSERT_TRUE(same_bits((*a)[c], (*b)[c])) << c;
    // Each sampled item's row is its row of the call for every item.
    Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
    std::vector<double> per_item(n * TOVI_QUALITY_PER_ITEM);
    const tovi_request q = request_for(d, 2, nullptr);
    ASSERT_EQ(tovi_quality(&q, max_k, ks.data(), 1, sums.data(), per_item.data()), TOVI_OK);
    // The two arrays have different strides: row r of 40 in the sample's against row items[r] of
    // 301 in the whole call's.
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < TOVI_QUALITY_PER_ITEM; ++c)
            EXPECT_TRUE(same_bits(one.per_item[r + c * m], per_item[items[r] + c * n]));
    // Shorter curves: the first K of these, and no figures.
    const Sampled short_curves = sampled(d, &items, 20, ks, 2);
    // Cutting max_k from 299 to 20 changes the stride as well as the length, so the same K is
    // found at c * 20 + k here and at c * max_k + k in the full curves.
    for (int c = 0; c < TOVI_QUALITY_CURVES; ++c)
        for (int k = 0; k < 20; ++k) {
            EXPECT_TRUE(same_bits(short_curves.curves[c * 20 + k], one.curves[c * max_k + k]));
            EXPECT_TRUE(same_bits(short_curves.se[c * 20 + k], one.se[c * max_k + k]));
        }
    for (double f : short_curves.scalars) EXPECT_TRUE(std::isnan(f));
}

TEST(SampleQuality, RefusesWhatItCannotServe) {
    const Data d = make_data("distinct", 20, 1);
    double curves[7 * 18], se[7 * 18], scalars[5], scalars_se[5];
    // Passes null for the K list, the sums and the per-item values, which the last call through it
    // shows to be optional; c alone varies, to try missing curves.
    auto call = [&](const std::vector<int> &items, int max_k, double *c) {
        const tovi_request q = request_for(d, 1, &items);
        return tovi_quality_sample(&q, max_k, nullptr, 0, nullptr, nullptr, c, se, scalars, scalars_se);
    };
    EXPECT_EQ(call({3}, 18, curves), TOVI_INVALID) << "one item has no spread";
    EXPECT_EQ(call({3, 3}, 18, curves), TOVI_INVALID) << "an item twice";
    EXPECT_EQ(call({3, 20}, 18, curves), TOVI_INVALID) << "out of range";
    EXPECT_EQ(call({3, 4}, 19, curves), TOVI_INVALID) << "max_k beyond n - 2";
    EXPECT_EQ(call({3, 4}, 18, nullptr), TOVI_INVALID) << "no curves to write";
    // The accepted call shows that the arguments shared by the refusals are valid, so each refusal
    // above comes from the one thing it changed.
    EXPECT_EQ(call({3, 4}, 18, curves), TOVI_OK);
    EXPECT_EQ(tovi_quality_sample(nullptr, 18, nullptr, 0, nullptr, nullptr, curves, se, scalars, scalars_se),
              TOVI_INVALID);
}

// Whether the standard errors say how far a sample's curves lie from the
// exact ones: over several samples, the exact T, C and R_NX within 4
// standard errors at 95 % of K or more (a normal mean lies within 4 SE
// 99.99 % of the time; the curves' K are correlated, so a sample may miss
// several together, but rarely many).
TEST(SampleQuality, ExactCurvesLieWithinFourStandardErrors) {
    const int n = 3000, m = 300, max_k = n - 2;
    const Data d = make_data("distinct", n, 2027);
    Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
    std::vector<double> exact(TOVI_QUALITY_CURVES * max_k);
    const tovi_request q = request_for(d, 4, nullptr);
    ASSERT_EQ(tovi_quality(&q, max_k, nullptr, 0, sums.data(), nullptr), TOVI_OK);
    tovi_quality_curves(n, max_k, sums.data(), exact.data());
    for (unsigned long long seed : {1ULL, 2ULL, 3ULL}) {
        std::vector<int> items(m);
        ASSERT_EQ(tovi_sample_items(n, m, seed, items.data()), TOVI_OK);
        const Sampled s = sampled(d, &items, max_k, {}, 4);
        // The positions of T, C and R_NX among the curves, the ones the comment above speaks of.
        for (int c : {0, 1, 3}) {
            int within = 0;
            for (int k = 0; k < max_k; ++k) {
                const std::size_t at = static_cast<std::size_t>(c) * max_k + k;
                // The 1e-12 lets a K through whose standard error is 0 or nearly so, where
                // rounding alone could part the two curves.
                within += std::fabs(s.curves[at] - exact[at]) <= 4 * s.se[at] + 1e-12;
            }
            // With 2998 values of K, at least 2849 must lie within the band.
            EXPECT_GE(within, 0.95 * max_k) << "curve " << c << " seed " << seed;
        }
    }
}

}  // namespace
