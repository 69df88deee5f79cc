// The class quicksort's short cuts against rank_values on the doubles: runs
// of equal entries or NaN ranked from their tables, sub-ranges ranked from
// their classes, the classes of few-valued rows found without a sort. Rows
// are built to meet each one and each length it changes at.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ranking/class_sort.h"
#include "ranking/equal_runs.h"
#include "ranking/few_values.h"
#include "ranking/quicksort.h"
#include "ranking/row_classes.h"
#include "ranking/row_ranker.h"
#include "support/routes.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
constexpr int table_max = tovi::equal_run_table_max;

std::vector<int> plain_ranks(std::vector<double> row) {
    std::vector<int> index(row.size()), rank(row.size());
    tovi::rank_values(static_cast<int>(row.size()), row.data(), index.data(), rank.data());
    return rank;
}

std::vector<int> routed_ranks(std::vector<double> row, tovi::RankRoute route, tovi::Isa isa = tovi::Isa::automatic) {
    const int n = static_cast<int>(row.size());
    std::vector<int> rank(row.size());
    tovi::RankWork work(n, tovi::Routes{isa, route});
    tovi::rank_row(n, row.data(), work, rank.data());
    return rank;
}

TEST(EqualRuns, EveryLengthEndsAsTheQuicksortLeavesIt) {
    // One table serves every run: lengths met in any order, at any offset.
    tovi::EqualRuns runs;
    for (const bool all_nan : {false, true})
        for (int length = 1; length <= 3 * table_max + 2; ++length)
            for (const int lo : {0, 5}) {
                const int count = lo + length;
                std::vector<tovi::ClassEntry> e(count);
                for (int q = 0; q < count; ++q) e[q] = tovi::ClassEntry{all_nan ? std::nanf("") : 2.0f, q};
                std::vector<int> rank(count, 0);
                runs.rank_run(e.data(), lo, count - 1, all_nan, rank.data());
                const std::vector<int> expected = plain_ranks(std::vector<double>(length, all_nan ? nan : 2.0));
                for (int k = 0; k < length; ++k)
                    ASSERT_EQ(rank[lo + k], lo + expected[k]) << (all_nan ? "NaN" : "equal") << ", length " << length;
            }
}

TEST(EqualRuns, OneClassAmongNaNEndsAsTheQuicksortLeavesIt) {
    // NaN at every density, at the pivot's place (the middle) or not, in runs
    // of every length through a few tables' worth: only the leaves' insertions
    // differ from an equal run.
    tovi::EqualRuns runs;
    std::mt19937_64 g(7);
    for (const double density : {0.0, 0.03, 0.1, 0.5, 0.9, 1.0})
        for (const bool nan_pivot : {false, true})
            for (int length = 1; length <= 3 * table_max + 40; ++length) {
                const int lo = length % 3;
                const int count = lo + length;
                std::vector<double> values(length);
                for (double &v : values) v = std::bernoulli_distribution(density)(g) ? nan : 2.0;
                values[length / 2] = nan_pivot ? nan : values[length / 2];
                std::vector<tovi::ClassEntry> e(count);
                for (int q = 0; q < count; ++q)
                    e[q] = tovi::ClassEntry{q < lo ? 0.0f : static_cast<float>(values[q - lo]), q};
                std::vector<int> rank(count, 0);
                runs.rank_mixed_run(e.data(), lo, count - 1, rank.data());
                const std::vector<int> expected = plain_ranks(values);
                for (int k = 0; k < length; ++k)
                    ASSERT_EQ(rank[lo + k], lo + expected[k])
                        << "NaN density " << density << (nan_pivot ? ", NaN pivot" : "") << ", length " << length;
            }
}

struct RowKind {
    const char *what;
    double (*value)(std::mt19937_64 &, int q, int n);
};

double normal(std::mt19937_64 &g) { return std::normal_distribution<double>(0, 1)(g); }
int pick(std::mt19937_64 &g, int top) { return std::uniform_int_distribution<int>(0, top)(g); }

const RowKind row_kinds[] = {
    {"one tie", [](std::mt19937_64 &g, int q, int n) { return q == 1 || q == n - 3 ? 0.5 : normal(g); }},
    {"several tie groups", [](std::mt19937_64 &g, int q, int) {
         return q % 37 == 0 ? static_cast<double>(q % 5) : 10 + normal(g);
     }},
    {"a few ties among many values", [](std::mt19937_64 &g, int, int) {
         return pick(g, 30) == 0 ? 1.0 + pick(g, 3) : normal(g);
     }},
    // Pairs and triples of equal values spread among distinct ones: nearly
    // every sub-range holds a tie down to the straight insertions.
    {"small tie groups among many values", [](std::mt19937_64 &g, int, int n) {
         return static_cast<double>(pick(g, 16 * n));
     }},
    {"all equal", [](std::mt19937_64 &, int, int) { return -4.0; }},
    {"all NaN", [](std::mt19937_64 &, int, int) { return nan; }},
    {"NaN first", [](std::mt19937_64 &g, int q, int) { return q == 0 ? nan : normal(g); }},
    {"NaN last", [](std::mt19937_64 &g, int q, int n) { return q == n - 1 ? nan : normal(g); }},
    {"NaN first and last among ties", [](std::mt19937_64 &g, int q, int n) {
         return q == 0 || q == n - 1 ? nan : static_cast<double>(pick(g, 3));
     }},
    // Missing coordinates: a few NaN among distinct distances.
    {"NaN scattered among distinct values", [](std::mt19937_64 &g, int, int) {
         return pick(g, 27) == 0 ? nan : normal(g);
     }},
    {"NaN scattered among distinct values and one tie", [](std::mt19937_64 &g, int q, int n) {
         return q == n / 2 || q == n / 3 ? 1.5 : pick(g, 27) == 0 ? nan : normal(g);
     }},
    // NaN pivots scramble the order: sub-ranges without NaN whose classes
    // leave gaps, next to ties.
    {"NaN among many values, some tied", [](std::mt19937_64 &g, int, int n) {
         return pick(g, 9) == 0 ? nan : static_cast<double>(pick(g, n));
     }},
    // Correlations of 2-D rows with missing coordinates: +-1 or NaN.
    {"NaN mixed with two values", [](std::mt19937_64 &g, int, int) {
         const int k = pick(g, 9);
         return k < 2 ? nan : k % 2 ? 1.0 : -1.0;
     }},
    // Correlations of 2-D integer rows: -2, 0, 2, and NaN where an item's
    // coordinates are equal; and one class among NaN at several densities.
    {"three values and scattered NaN", [](std::mt19937_64 &g, int, int) {
         const int k = pick(g, 9);
         return k == 0 ? nan : 2.0 * (k % 3) - 2.0;
     }},
    {"one value among a few NaN", [](std::mt19937_64 &g, int, int) { return pick(g, 30) == 0 ? nan : 1.0; }},
    {"one value among many NaN", [](std::mt19937_64 &g, int, int) { return pick(g, 2) == 0 ? 1.0 : nan; }},
    // Standardised 2-D rows: two giant classes and a few tiny ones.
    {"two giant classes", [](std::mt19937_64 &g, int, int) {
         const double v = pick(g, 1) ? 2.0 : -2.0;
         const int k = pick(g, 400);
         return k < 3 ? v + (k + 1) * std::ldexp(1.0, -51) : v;
     }},
    {"few classes with tiny ones", [](std::mt19937_64 &g, int q, int) {
         return q % 50 == 7 ? 0.5 + q : static_cast<double>(pick(g, 3));
     }},
    {"-0.0 and 0.0 in one class", [](std::mt19937_64 &g, int, int) {
         const int k = pick(g, 3);
         return k == 0 ? -0.0 : k == 1 ? 0.0 : k == 2 ? 1.0 : -1.0;
     }},
    {"tied infinities", [](std::mt19937_64 &g, int, int) {
         const int k = pick(g, 4);
         return k == 0 ? inf : k == 1 ? -inf : normal(g);
     }},
    // The most values a row gets its classes without a sort, and one more.
    {"few_values_max values", [](std::mt19937_64 &g, int, int) {
         return static_cast<double>(pick(g, tovi::few_values_max - 1));
     }},
    {"few_values_max + 1 values", [](std::mt19937_64 &g, int, int) {
         return static_cast<double>(pick(g, tovi::few_values_max));
     }},
    {"sixteen values and NaN", [](std::mt19937_64 &g, int q, int) {
         return q % 13 == 0 ? nan : static_cast<double>(pick(g, 15));
     }},
    {"grid distances", [](std::mt19937_64 &g, int, int) { return static_cast<double>(pick(g, 150)); }},
    // One class of half the row next to distinct values: runs longer than
    // the tables, each partitioned down to them.
    {"a long run among distinct values", [](std::mt19937_64 &g, int q, int) { return q % 2 ? 3.0 : normal(g); }},
    {"a long run of NaN among distinct values", [](std::mt19937_64 &g, int q, int) { return q % 2 ? nan : normal(g); }},
};

TEST(ClassSort, EveryRowKindGetsTheQuicksortRanks) {
    // Sizes around the radix threshold, the table length and its multiples.
    const int sizes[] = {64, 65, 100, table_max - 1, table_max, table_max + 1, 2 * table_max,
                         3 * table_max + 1, 2000, 5000};
    std::mt19937_64 g(99);
    for (const RowKind &kind : row_kinds)
        for (const int n : sizes) {
            std::vector<double> row(n);
            for (int q = 0; q < n; ++q) row[q] = kind.value(g, q, n);
            const std::vector<int> expected = plain_ranks(row);
            for (const tovi::RankRoute route : {tovi::RankRoute::automatic, tovi::RankRoute::classes_always})
                ASSERT_EQ(routed_ranks(row, route), expected) << kind.what << ", n=" << n;
        }
}

// The classes of a row as their definition gives them: the number of distinct
// values below each entry, -0.0 one value with 0.0, NaN kept as NaN.
struct ExpectedClasses {
    std::vector<float> cls;
    std::vector<int> ties_before;  // without NaN
    tovi::RowClasses flags;
};

ExpectedClasses expected_classes(const std::vector<double> &row) {
    std::vector<double> values;
    for (const double x : row)
        if (x == x) values.push_back(x + 0.0);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    ExpectedClasses out;
    int numbers = 0;
    for (const double x : row) {
        numbers += x == x;
        out.cls.push_back(x == x ? static_cast<float>(std::lower_bound(values.begin(), values.end(), x) - values.begin())
                                 : std::numeric_limits<float>::quiet_NaN());
    }
    const bool nan = numbers < static_cast<int>(row.size());
    out.flags = tovi::RowClasses{nan, numbers > static_cast<int>(values.size())};
    if (!nan) {
        std::vector<float> sorted = out.cls;
        std::sort(sorted.begin(), sorted.end());
        for (int q = 0; q < static_cast<int>(sorted.size()); ++q)
            out.ties_before.push_back(q - static_cast<int>(sorted[q]));
    }
    return out;
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

// The values a few-valued row draws from, k of them; a value 0.0 comes as
// 0.0 and -0.0.
std::vector<double> value_pool(int flavour, int k) {
    std::vector<double> pool;
    double last_bit = 1.0;
    for (int v = 0; v < k; ++v) switch (flavour) {
            case 0: pool.push_back(v - k / 2); break;  // integers about 0.0
            case 1:  // neighbours a unit in the last place apart
                pool.push_back(last_bit);
                last_bit = std::nextafter(last_bit, 2.0);
                break;
            default:  // infinities and values on either side of 0.0
                pool.push_back(v == 0 ? -inf : v == 1 ? inf : v % 2 ? std::ldexp(1.0, -1074 + v) : -v * 0.25);
        }
    if (std::find(pool.begin(), pool.end(), 0.0) != pool.end()) pool.push_back(-0.0);
    return pool;
}

TEST(ClassSort, FewValuedRowsGetTheirClassesOnEverySet) {
    // Up to twice as many values as the comparing route takes, at lengths
    // around its steps; the last value only in the last entry, so that it is
    // found in the last step or after the steps.
    const double nans[] = {nan, -nan, from_bits(0x7ff0000000000001u), from_bits(0xfff8000000000123u)};
    const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 66, 1003, 5000};
    std::mt19937_64 g(3);
    for (const tovi::Isa isa : {tovi::Isa::baseline, tovi::Isa::avx2, tovi::Isa::avx512}) {
        for (int k = 1; k <= 2 * tovi::very_few_values; ++k)
            for (int flavour = 0; flavour < 3; ++flavour)
                for (const bool with_nan : {false, true})
                    for (const int n : lengths) {
                        const std::vector<double> pool = value_pool(flavour, k);
                        const int size = static_cast<int>(pool.size());
                        std::vector<double> row(n);
                        for (int q = 0; q < n; ++q)
                            row[q] = with_nan && pick(g, 6) == 0 ? nans[pick(g, 3)] : pool[pick(g, std::max(size - 2, 0))];
                        for (int v = 0; v + 1 < size && v < n; ++v) row[static_cast<std::size_t>(v) * n / size] = pool[v];
                        row[n - 1] = pool[size - 1];
                        const std::string what = std::string(tovi::isa_name(isa)) + ", " +
                                                 std::to_string(k) + " values, flavour " + std::to_string(flavour) +
                                                 (with_nan ? ", NaN" : "") + ", n=" + std::to_string(n);

                        const ExpectedClasses expected = expected_classes(row);
                        tovi::ClassWork work(n);
                        tovi::RowClasses classes{};
                        ASSERT_TRUE(tovi::classes_of_few_values(n, row.data(), tovi::few_value_classes_for(isa), work, classes)) << what;
                        EXPECT_EQ(classes.nan, expected.flags.nan) << what;
                        EXPECT_EQ(classes.repeats, expected.flags.repeats) << what;
                        for (int q = 0; q < n; ++q) {
                            ASSERT_EQ(bits(work.entries()[q].value), bits(expected.cls[q])) << what << ", entry " << q;
                            ASSERT_EQ(work.entries()[q].item, q) << what;
                        }
                        if (!expected.flags.nan) {
                            for (int q = 0; q < n; ++q) ASSERT_EQ(work.ties_before[q], expected.ties_before[q]) << what;
                        }
                        if (n >= tovi::fast_sort_min_count) {
                            ASSERT_EQ(routed_ranks(row, tovi::RankRoute::automatic, isa), plain_ranks(row)) << what;
                        }
                    }
    }
}

TEST(ClassSort, FewValuedRowsAreToldFromOthers) {
    // few_values_max values, all but a few of the first half of them in the
    // first few_values_max / 2 entries.
    const int n = 3 * tovi::few_values_max;
    const tovi::FewValueClasses automatic = tovi::few_value_classes_for(tovi::Isa::automatic);
    tovi::ClassWork work(n);
    tovi::RowClasses classes{};
    std::vector<double> row(n);
    for (int q = 0; q < n; ++q) row[q] = q < tovi::few_values_max / 2 ? q % tovi::few_values_early : q % tovi::few_values_max;
    row[0] = -0.0;
    row[40] = nan;
    ASSERT_TRUE(tovi::classes_of_few_values(n, row.data(), automatic, work, classes));
    EXPECT_TRUE(classes.nan);
    EXPECT_TRUE(classes.repeats);
    EXPECT_EQ(work.entries()[n - 1].value, static_cast<float>(tovi::few_values_max - 1));
    EXPECT_EQ(work.entries()[tovi::few_values_early].value, work.entries()[0].value);  // -0.0 equals 0.0
    EXPECT_EQ(work.entries()[5].value, 5.0f);
    EXPECT_TRUE(std::isnan(work.entries()[40].value));
    // One more value; then as many in the first entries as are taken for many.
    row[n - 1] = 0.5;
    EXPECT_FALSE(tovi::classes_of_few_values(n, row.data(), automatic, work, classes));
    row[n - 1] = 1.0;
    for (int q = 0; q <= tovi::few_values_early; ++q) row[q] = q;
    EXPECT_FALSE(tovi::classes_of_few_values(n, row.data(), automatic, work, classes));
    // The table is left empty each time.
    for (int q = 0; q < n; ++q) row[q] = q % 3;
    ASSERT_TRUE(tovi::classes_of_few_values(n, row.data(), automatic, work, classes));
    EXPECT_FALSE(classes.nan);
    EXPECT_EQ(work.ties_before[n - 1], n - 3);
}

}  // namespace
