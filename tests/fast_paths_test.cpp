// Every fast path and every fallback against its plain counterpart, bit for
// bit: each instruction set the processor runs, each ranking route, on the
// seeded random calls and on inputs built to reach each path and threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dissimilarity/metrics.h"
#include "dissimilarity/row_kernels.h"
#include "entry/driver.h"
#include "input/panels.h"
#include "input/standardize.h"
#include "ranking/quicksort.h"
#include "ranking/row_ranker.h"
#include "reference/literal_qtovi.h"
#include "reference/measures.h"
#include "score/score.h"
#include "support/routes.h"
#include "support/score_item.h"
#include "support/random_case.h"
#include "tovi.h"

namespace {

using testing_support::Case;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using testing_support::available_isas;

const char *name(tovi::Isa isa) { return testing_support::isa_name(isa); }
const char *name(tovi::RankRoute r) {
    return r == tovi::RankRoute::automatic ? "automatic" : r == tovi::RankRoute::classes_always ? "classes" : "quicksort";
}

constexpr tovi::RankRoute routes[] = {tovi::RankRoute::automatic, tovi::RankRoute::classes_always,
                                      tovi::RankRoute::quicksort_only};

// ---- Ranking: every route against rank_values on the doubles. ----

std::vector<int> plain_ranks(std::vector<double> row) {
    std::vector<int> index(row.size()), rank(row.size());
    tovi::rank_values(static_cast<int>(row.size()), row.data(), index.data(), rank.data());
    return rank;
}

// Also checks what rank_row says of the row it leaves: as given, or each
// entry at its rank (the quality measures read the values there).
std::vector<int> fast_ranks(std::vector<double> row, tovi::RankRoute route, tovi::Isa isa = tovi::Isa::automatic) {
    const int n = static_cast<int>(row.size());
    std::vector<int> rank(row.size());
    tovi::RankWork work(n, tovi::Routes{isa, route});
    const std::vector<double> given = row;
    const tovi::RowLeft left = tovi::rank_row(n, row.data(), work, rank.data());
    for (int m = 0; m < n; ++m) {
        const double at = left == tovi::RowLeft::by_rank ? row[static_cast<std::size_t>(rank[m] - 1)] : row[m];
        EXPECT_EQ(std::memcmp(&at, &given[static_cast<std::size_t>(m)], sizeof at), 0)
            << "entry " << m << (left == tovi::RowLeft::by_rank ? " (by rank)" : " (as given)");
    }
    return rank;
}

double uniform01(std::mt19937_64 &g) { return std::uniform_real_distribution<double>(0, 1)(g); }

double edge_value(std::mt19937_64 &g, int q, bool repeat) {
    constexpr int grid = 3 << 12;
    if (q < 2) return q == 0 ? 0.0 : 64.0;
    if (q - 2 >= grid && !repeat) return 64 * uniform01(g);
    const int k = (q - 2) % grid;
    const double v = (k / 3) / 64.0;
    return k % 3 == 0 ? v : std::nextafter(v, k % 3 == 1 ? 0.0 : 100.0);
}

struct RowKind {
    const char *what;
    double (*value)(std::mt19937_64 &, int q, int n);
};

const RowKind row_kinds[] = {
    {"distinct", [](std::mt19937_64 &g, int, int) { return std::normal_distribution<double>(50, 10)(g); }},
    {"one tie", [](std::mt19937_64 &g, int q, int n) {
         return q == n - 1 ? 7.25 : q == n / 2 ? 7.25 : std::normal_distribution<double>(0, 1)(g);
     }},
    {"-0.0 against 0.0", [](std::mt19937_64 &g, int q, int) {
         return q == 3 ? -0.0 : q == 11 ? 0.0 : std::uniform_real_distribution<double>(0.5, 2)(g);
     }},
    {"a lone -0.0", [](std::mt19937_64 &g, int q, int) {
         return q == 5 ? -0.0 : std::uniform_real_distribution<double>(-1, 1)(g);
     }},
    {"NaN first", [](std::mt19937_64 &g, int q, int) { return q == 0 ? nan : std::normal_distribution<double>(0, 1)(g); }},
    {"NaN last", [](std::mt19937_64 &g, int q, int n) {
         return q == n - 1 ? nan : std::normal_distribution<double>(0, 1)(g);
     }},
    {"NaN and ties", [](std::mt19937_64 &g, int, int) {
         const int k = std::uniform_int_distribution<int>(0, 9)(g);
         return k == 0 ? nan : static_cast<double>(k % 3);
     }},
    {"all equal", [](std::mt19937_64 &, int, int) { return 3.0; }},
    // The row of an item whose coordinates are all missing or constant.
    {"all NaN", [](std::mt19937_64 &, int, int) { return nan; }},
    // Stretches of NaN long enough to be sorted as one, between ties.
    {"NaN stretches", [](std::mt19937_64 &g, int q, int) {
         return (q / 23) % 3 == 0 ? nan : static_cast<double>(std::uniform_int_distribution<int>(0, 2)(g));
     }},
    {"mostly NaN", [](std::mt19937_64 &g, int q, int) {
         return q % 61 == 5 ? std::normal_distribution<double>(0, 1)(g) : nan;
     }},
    {"few values", [](std::mt19937_64 &g, int, int) { return static_cast<double>(std::uniform_int_distribution<int>(0, 40)(g)); }},
    {"infinities", [](std::mt19937_64 &g, int q, int) {
         return q % 17 == 0 ? inf : q % 19 == 0 ? -inf : std::normal_distribution<double>(0, 1)(g);
     }},
    {"huge span", [](std::mt19937_64 &g, int, int) { return std::ldexp(1.0, std::uniform_int_distribution<int>(-1000, 1000)(g)); }},
    // One far outlier: the other entries crowd a few places of the linear
    // scale, in runs long enough to be ordered by a full sort.
    {"crowded bucket", [](std::mt19937_64 &g, int q, int) {
         return q == 0 ? 1e6 : 1.0 + std::uniform_real_distribution<double>(0, 1e-3)(g);
     }},
    // Clusters within clusters, down to a few units in the last place: most
    // entries share their place on the linear scale with others.
    {"nested clusters", [](std::mt19937_64 &, int q, int) { return std::ldexp(1.0 + q * 0x1p-40, -(q % 1000)); }},
    // Distinct values one unit in the last place apart, with an infinite
    // span: the cut order keys fall together in long runs.
    {"adjacent doubles", [](std::mt19937_64 &g, int q, int) {
         double v = q == 0 ? -1e300 : q == 1 ? 1e300 : 1.0;
         const int steps = std::uniform_int_distribution<int>(0, 1 << 20)(g);
         for (int s = 0; s < steps % 64; ++s) v = std::nextafter(v, 2.0);
         return q > 1 ? v + std::ldexp(static_cast<double>(steps), -52) : v;
     }},
    // A span of a few hundred subnormals: too small for a finite scale, so
    // places come from a division; equal entries among them.
    {"subnormal span", [](std::mt19937_64 &g, int, int) {
         return std::uniform_int_distribution<int>(-200, 200)(g) * 5e-324;
     }},
    // Like the distances to the item itself: one exact 0 (or -0.0) below a
    // spread of positive entries, with a tie in the same place far up.
    {"zero and a far tie", [](std::mt19937_64 &g, int q, int n) {
         return q == 1 ? -0.0 : q == n / 3 ? 0.0 : q == 2 || q == n - 2 ? 1e9 : std::exponential_distribution<double>(0.25)(g);
     }},
    // Nearly all ties: the inner products of standardised 2-D rows, +-2 and
    // a few units in the last place off it, each cluster in one place.
    {"ulps around +-2", [](std::mt19937_64 &g, int, int) {
         const int k = std::uniform_int_distribution<int>(-3, 3)(g);
         const double v = std::uniform_int_distribution<int>(0, 1)(g) ? 2.0 : -2.0;
         return k == 0 ? v : v + k * std::ldexp(1.0, -51);
     }},
    // The most distinct values a run is counted with, and one more (sorted).
    {"sixteen values in a place", [](std::mt19937_64 &g, int q, int) {
         return q == 7 ? 1e3 : 1.0 + std::uniform_int_distribution<int>(0, 15)(g) * 0x1p-40;
     }},
    {"seventeen values in a place", [](std::mt19937_64 &g, int q, int) {
         return q == 7 ? -1e3 : 1.0 + std::uniform_int_distribution<int>(0, 16)(g) * 0x1p-40;
     }},
    // Every entry shares its place with one or two others a unit in the last
    // place away, the items scattered: runs everywhere, across every word of
    // marks.
    {"pairs a unit apart", [](std::mt19937_64 &, int q, int n) {
         const int k = static_cast<int>(q * 7919LL % n);
         return 1.0 + (k / 2) * 0x1p-20 + (k % 2) * 0x1p-52;
     }},
    {"threes a unit apart", [](std::mt19937_64 &, int q, int n) {
         const int k = static_cast<int>(q * 7919LL % n);
         return 1.0 + (k / 3) * 0x1p-20 + (k % 3) * 0x1p-52;
     }},
    {"one tie in a run", [](std::mt19937_64 &g, int q, int n) {
         return q == 0 ? 1e12 : q == n / 2 || q == n / 4 ? 1.0 + 0x1p-30 : 1.0 + std::ldexp(std::uniform_real_distribution<double>(0, 1)(g), -20);
     }},
    // A long row's leading digit over 0 .. 64: j / 64 starts a bucket of it
    // (of up to 2^12 buckets) exactly, its neighbour below ends the bucket
    // before, its neighbour above shares its place. Distinct, and then tied
    // where the grid comes round again.
    {"leading-digit edges", [](std::mt19937_64 &g, int q, int) { return edge_value(g, q, false); }},
    {"ties on leading-digit edges", [](std::mt19937_64 &g, int q, int) { return edge_value(g, q, true); }},
    // Three quarters of the row in 2^-14 of its span: one leading-digit
    // bucket far over its share, sorted down to its own span.
    {"one crowded bucket among spread ones", [](std::mt19937_64 &g, int q, int) {
         return q == 0 ? 0.0 : q == 1 ? 1.0 : q % 4 ? 0.5 + 0x1p-14 * uniform01(g) : uniform01(g);
     }},
};

TEST(FastRanking, EveryRouteGivesTheQuicksortRanks) {
    // Sizes around the radix threshold, the insertion and block sizes of the
    // partition, the powers of two where a 32-bit word's item bits grow, and
    // the change to 64-bit words above 2^13.
    const int sizes[] = {0,    1,    7,    8,    9,    33,   34,   35,   63,   64,   65,   66,   67,   127,  128, 129,
                         255,  256,  257,  1023, 1024, 1025, 2047, 2048, 2049, 4000, 4095, 4096, 4097, 8191, 8192, 8193};
    std::mt19937_64 g(2024);
    for (const RowKind &kind : row_kinds)
        for (int n : sizes) {
            std::vector<double> row(n);
            for (int q = 0; q < n; ++q) row[q] = kind.value(g, q, n);
            const std::vector<int> expected = plain_ranks(row);
            for (tovi::RankRoute route : routes)
                ASSERT_EQ(fast_ranks(row, route), expected) << kind.what << ", n=" << n << ", route " << name(route);
        }
}

// Rows long enough that their values and ranks leave the caches: the runs'
// values are fetched ahead (above 2^16 entries); above 2^17 rows without NaN
// and with a finite span are sorted by their leading digit first (one more
// bit of it at each power of two), the others ranked after the sort, bucket
// by bucket.
// The instruction sets only choose the few-valued rows' kernels here.
TEST(FastRanking, LongRowsGetTheQuicksortRanks) {
    std::mt19937_64 g(77);
    const int sizes[] = {65537, tovi::long_sort_max_short, tovi::long_sort_max_short + 1, 300007, (1 << 19) + 3};
    for (const RowKind &kind : row_kinds)
        for (int n : sizes) {
            std::vector<double> row(n);
            for (int q = 0; q < n; ++q) row[q] = kind.value(g, q, n);
            const std::vector<int> expected = plain_ranks(row);
            for (tovi::Isa isa : available_isas()) {
                ASSERT_EQ(fast_ranks(row, tovi::RankRoute::automatic, isa), expected)
                    << kind.what << ", n=" << n << ", " << name(isa);
            }
            // The words handed to the class quicksort, ties or none.
            ASSERT_EQ(fast_ranks(row, tovi::RankRoute::classes_always), expected) << kind.what << ", n=" << n;
        }
}

TEST(FastRanking, WorkspaceCarriesNothingFromRowToRow) {
    std::mt19937_64 g(5);
    const int n = 300;
    tovi::RankWork work(n, tovi::Routes{});
    std::vector<int> rank(n);
    for (const RowKind &kind : row_kinds) {
        std::vector<double> row(n);
        for (int q = 0; q < n; ++q) row[q] = kind.value(g, q, n);
        const std::vector<int> expected = plain_ranks(row);
        tovi::rank_row(n, row.data(), work, rank.data());
        ASSERT_EQ(rank, expected) << kind.what;
    }
}

// ---- Kernels: every instruction set against the scalar measures. ----

TEST(Kernels, EverySetGivesTheScalarMeasureBits) {
    std::mt19937_64 g(77);
    const double specials[] = {nan, inf, -inf, -0.0, 0.0, -1e20, std::nextafter(-1e20, 0.0), 1e200, 5e-324};
    const tovi::Measure measures[] = {tovi::Measure::squared_distance, tovi::Measure::negative_inner_product,
                                      tovi::Measure::present_squared_distance, tovi::Measure::negative_correlation};
    for (int n : {1, 5, 8, 13, 21}) {
        for (int dim : {0, 1, 2, 7}) {
            std::vector<double> mat(static_cast<std::size_t>(n) * dim);
            for (double &v : mat) {
                const int pick = std::uniform_int_distribution<int>(0, 19)(g);
                v = pick < 9 ? specials[pick] : std::normal_distribution<double>(0, 3)(g);
            }
            const oracle::ItemRows rows = oracle::copy_item_rows(mat.data(), n, dim);
            const tovi::Panels panels = tovi::copy_panels(mat.data(), n, dim, false, true);
            for (tovi::Measure m : measures)
                for (tovi::Isa isa : available_isas())
                    for (int j0 : {0, 1, n / 2})
                        for (int jn = 1; j0 + jn <= n && jn <= 9; ++jn) {
                            std::vector<double> out(static_cast<std::size_t>(jn) * panels.stride);
                            std::vector<int> items(jn);
                            for (int jj = 0; jj < jn; ++jj) items[jj] = j0 + jj;
                            tovi::fill_rows_for(isa)(m, panels, items.data(), jn, out.data(), panels.stride, 0, panels.stride);
                            for (int jj = 0; jj < jn; ++jj) {
                                std::vector<double> expected(n);
                                oracle::fill_dissimilarities(m, rows, n, j0 + jj, expected.data());
                                for (int i = 0; i < n; ++i)
                                    ASSERT_TRUE(testing_support::same_bits(expected[i], out[jj * panels.stride + i]))
                                        << name(isa) << " measure " << static_cast<int>(m) << " n=" << n << " dim=" << dim
                                        << " item " << j0 + jj << " entry " << i;
                            }
                        }
        }
    }
}

TEST(Kernels, StandardisedCopyMatchesTheRowRoutine) {
    std::mt19937_64 g(3);
    const int n = 11, dim = 6;
    std::vector<double> mat(n * dim);
    for (double &v : mat) v = std::normal_distribution<double>(10, 4)(g);
    for (int c = 0; c < dim; ++c) mat[3 + c * n] = 2.5;  // a constant row turns to NaN
    oracle::ItemRows xrows = oracle::copy_item_rows(mat.data(), n, dim), yrows = oracle::copy_item_rows(mat.data(), n, 0);
    oracle::standardize_items(xrows, yrows, n);
    const tovi::Panels panels = tovi::copy_panels(mat.data(), n, dim, true, false);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < dim; ++c)
            ASSERT_TRUE(testing_support::same_bits(xrows.row(i)[c], panels.at(i)[c * tovi::lane_block])) << i << "," << c;
}

// ---- Whole calls: every set and route against the literal transcription. ----

void expect_same_as_oracle(const Case &c, const std::string &what) {
    const auto expected = testing_support::run(oracle::literal_qtovi, c);
    for (tovi::Isa isa : available_isas())
        for (tovi::RankRoute route : routes) {
            const auto actual = testing_support::run(tovi::Routes{isa, route}, c);
            ASSERT_EQ(testing_support::first_difference(expected, actual), -1)
                << what << " (" << c.describe() << "), " << name(isa) << ", route " << name(route);
        }
}

TEST(FastPaths, RandomCallsMatchOnEveryPath) {
    for (std::uint64_t seed = 1; seed <= 1500; ++seed)
        expect_same_as_oracle(testing_support::random_case(seed), "seed " + std::to_string(seed));
}

// Calls long enough for the radix sort and the block partition, on data that
// sends rows down each route.
TEST(FastPaths, LongerCallsMatchOnEveryPath) {
    struct Style {
        const char *what;
        int metric, complete;
        double (*value)(std::mt19937_64 &);
    };
    const Style styles[] = {
        {"continuous, distance", 1, 1, [](std::mt19937_64 &g) { return std::normal_distribution<double>(0, 1)(g); }},
        {"continuous, correlation", 2, 1, [](std::mt19937_64 &g) { return std::normal_distribution<double>(0, 1)(g); }},
        {"grid, distance", 1, 1, [](std::mt19937_64 &g) { return static_cast<double>(std::uniform_int_distribution<int>(0, 3)(g)); }},
        {"grid, inner product", 3, 1, [](std::mt19937_64 &g) { return static_cast<double>(std::uniform_int_distribution<int>(-1, 1)(g)); }},
        {"missing, distance", 1, 0, [](std::mt19937_64 &g) {
             return std::uniform_int_distribution<int>(0, 9)(g) == 0 ? -1e20 : std::normal_distribution<double>(0, 1)(g);
         }},
        {"missing, correlation", 2, 0, [](std::mt19937_64 &g) {
             return std::uniform_int_distribution<int>(0, 9)(g) == 0 ? -1e20 : std::normal_distribution<double>(0, 1)(g);
         }},
        {"signed zeros", 3, 1, [](std::mt19937_64 &g) {
             const int k = std::uniform_int_distribution<int>(0, 3)(g);
             return k == 0 ? -0.0 : k == 1 ? 0.0 : std::normal_distribution<double>(0, 1)(g);
         }},
    };
    std::mt19937_64 g(99);
    for (const Style &s : styles)
        for (int n : {63, 64, 65, 130, 257}) {
            Case c;
            c.nitem = n;
            c.xdim = 9;
            c.ydim = 2;
            c.metric = s.metric;
            c.complete = s.complete;
            c.nbhd = 3;
            c.frac = {0.01, 0.1, 0.25, 0.5};
            c.nfrac = 4;
            for (int k = 0; k < n * c.xdim; ++k) c.x.push_back(s.value(g));
            for (int k = 0; k < n * c.ydim; ++k) c.y.push_back(s.value(g));
            c.score.assign(static_cast<std::size_t>(n) * c.nfrac, 0.0);
            expect_same_as_oracle(c, s.what);
        }
}

// Any split of the items into ranges gives the bits of one call, whatever
// range boundaries fall inside a panel or a pass of current items.
TEST(FastPaths, SplitsOfTheItemsGiveTheSameBits) {
    for (std::uint64_t seed : {3u, 11u, 19u, 42u}) {
        Case c = testing_support::random_case(seed);
        c.nitem = 41;
        c.xdim = 5;
        c.ydim = 2;
        c.nfrac = 2;
        c.frac = {0.1, 0.4};
        std::mt19937_64 g(seed);
        c.x.resize(41 * 5);
        c.y.resize(41 * 2);
        for (double &v : c.x) v = std::uniform_int_distribution<int>(0, 2)(g);
        for (double &v : c.y) v = std::normal_distribution<double>(0, 1)(g);
        c.score.assign(82, 0.0);
        const tovi::Call call{c.x.data(), c.y.data(), c.nitem, c.xdim, c.ydim, c.frac.data(), c.nfrac, c.metric, c.nbhd, c.complete};
        std::vector<double> whole = c.score, pieces = c.score;
        tovi::score_items(call, 0, c.nitem, whole.data(), tovi::Routes{});
        const int cuts[] = {0, 1, 5, 6, 17, 23, 39, 41};
        for (int k = 0; k + 1 < 8; ++k) tovi::score_items(call, cuts[k], cuts[k + 1], pieces.data(), tovi::Routes{});
        ASSERT_EQ(testing_support::first_difference(whole, pieces), -1) << c.describe();
    }
}

// The score adds whole numbers: from a zero cell it may add them as integers,
// from any other cell it must add them one by one.
double score_one_by_one(int n, const std::vector<int> &xrank, const std::vector<int> &yrank, double fraction,
                        int nbhd, double start) {
    const int t = tovi::neighbourhood_size(n, fraction);
    // The window bounds wrap as 32-bit sums.
    const auto wrap = [](std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); };
    const int near_last = wrap(std::int64_t{t} + 1), far_first = wrap(std::int64_t{n} - t + 1);
    double cell = start;
    int selected = 0;
    for (int i = 0; i < n; ++i) {
        const int a = xrank[i], b = yrank[i];
        const bool near = (a >= 2 && a <= near_last) || (b >= 2 && b <= near_last);
        const bool far = a >= far_first || b >= far_first;
        if (nbhd == 1 ? near : nbhd == 2 ? far : near || far) {
            cell = cell + std::abs(a - b);
            ++selected;
        }
    }
    return cell / selected;
}

// Around the item count where the integer sum stops being used, against the
// additions written out.
TEST(FastPaths, ScoreSumsMatchTheAdditionsOneByOne) {
    // Every instruction set gives the same integer sums.
    for (tovi::Isa isa : available_isas()) {
        SCOPED_TRACE(name(isa));
        std::mt19937_64 g(8);
        for (int n : {65535, 65536, 65537}) {
            std::vector<int> xrank(n), yrank(n);
            for (int i = 0; i < n; ++i) xrank[i] = yrank[i] = i + 1;
            std::shuffle(xrank.begin(), xrank.end(), g);
            std::shuffle(yrank.begin(), yrank.end(), g);
            const double frac[] = {0.001, 0.3, 0.0};
            for (int nbhd : {1, 2, 3})
                for (double start : {0.0, -0.0, 1.5, 1e300}) {
                    std::vector<double> score(3 * static_cast<std::size_t>(n), start);
                    testing_support::score_item(n, 7, 3, frac, nbhd, xrank.data(), yrank.data(), score.data(), isa);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_TRUE(testing_support::same_bits(score_one_by_one(n, xrank, yrank, frac[k], nbhd, start),
                                                               score[7 + static_cast<std::size_t>(k) * n]))
                            << "n=" << n << " nbhd=" << nbhd << " start=" << start << " fraction " << frac[k];
                }
        }
    }
}

// Fractions are summed a few at a time in one pass: any number of them, with
// zero and other cells mixed within a group, gives each cell its own sum.
TEST(FastPaths, ScoreGroupsOfFractionsKeepEachCellApart) {
    // Every instruction set gives the same integer sums.
    for (tovi::Isa isa : available_isas()) {
        SCOPED_TRACE(name(isa));
        std::mt19937_64 g(21);
        const int n = 300;
        std::vector<int> xrank(n), yrank(n);
        for (int i = 0; i < n; ++i) xrank[i] = yrank[i] = i + 1;
        std::shuffle(xrank.begin(), xrank.end(), g);
        std::shuffle(yrank.begin(), yrank.end(), g);
        // The last two put the window bounds at the ends of the int range.
        const double all_fractions[] = {0.01, 0.5, 0.0, 0.1, 1.0, 0.25, -0.5, 0.05, 2.0, 2147483646.5 / n, -2147483647.5 / n};
        const double starts[] = {0.0, 2.5, -0.0, 0.0, 1e300, 0.0, -3.0};
        for (int nfrac : {1, 3, 4, 5, 8, 9, 11})
            for (int nbhd : {0, 1, 2, 3, 4})
                for (int shift = 0; shift < 3; ++shift) {
                    std::vector<double> score(static_cast<std::size_t>(n) * nfrac);
                    for (int k = 0; k < nfrac; ++k)
                        for (int j = 0; j < n; ++j) score[j + static_cast<std::size_t>(k) * n] = starts[(k + shift) % 7];
                    testing_support::score_item(n, 11, nfrac, all_fractions, nbhd, xrank.data(), yrank.data(),
                                                score.data(), isa);
                    for (int k = 0; k < nfrac; ++k) {
                        const double start = starts[(k + shift) % 7];
                        const double expected =
                            nbhd >= 1 && nbhd <= 3 ? score_one_by_one(n, xrank, yrank, all_fractions[k], nbhd, start) : start / 0.0;
                        ASSERT_TRUE(testing_support::same_bits(expected, score[11 + static_cast<std::size_t>(k) * n]))
                            << "nfrac=" << nfrac << " nbhd=" << nbhd << " fraction " << all_fractions[k] << " start " << start;
                        // Other items' cells are untouched.
                        ASSERT_TRUE(testing_support::same_bits(start, score[10 + static_cast<std::size_t>(k) * n]));
                    }
                }
    }
}

}  // namespace
