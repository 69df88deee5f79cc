// The dissimilarity kernels against the scalar measures, bit for bit, on
// every instruction set the processor runs: each path (up to four
// coordinates, the tiles beyond), each group of current items and its
// remainder, item counts off the lane block, and values built to reach each
// special case of the arithmetic and of the missing-value test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dissimilarity/measure.h"
#include "dissimilarity/coordinate_rows.h"
#include "dissimilarity/row_kernels.h"
#include "input/missing.h"
#include "input/panels.h"
#include "ranking/few_values.h"
#include "ranking/window_ranks.h"
#include "score/window_sums.h"
#include "common/isa.h"
#include "reference/measures.h"
#include "support/routes.h"
#include "support/random_case.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double below_code = std::nextafter(-1e20, -inf), above_code = std::nextafter(-1e20, 0.0);

using testing_support::available_isas;
const char *name(tovi::Isa isa) { return testing_support::isa_name(isa); }

struct ValueKind {
    const char *what;
    double (*value)(std::mt19937_64 &);
};

double pick(std::mt19937_64 &g, std::initializer_list<double> from) {
    const int k = std::uniform_int_distribution<int>(0, static_cast<int>(from.size()) - 1)(g);
    return from.begin()[k];
}

const ValueKind value_kinds[] = {
    {"normal", [](std::mt19937_64 &g) { return std::normal_distribution<double>(0, 3)(g); }},
    {"specials", [](std::mt19937_64 &g) {
         return std::uniform_int_distribution<int>(0, 1)(g)
                    ? std::normal_distribution<double>(0, 3)(g)
                    : pick(g, {nan, -nan, inf, -inf, -0.0, 0.0, 1e200, -1e200, 5e-324, -1e20, below_code, above_code, 1e20});
     }},
    // Pairs with no coordinate in common, or one, or all but one.
    {"mostly missing", [](std::mt19937_64 &g) {
         return std::uniform_int_distribution<int>(0, 9)(g) < 7 ? -1e20 : std::normal_distribution<double>(0, 1)(g);
     }},
    {"missing code and its neighbours", [](std::mt19937_64 &g) {
         return pick(g, {-1e20, -1e20, below_code, above_code, -0.0, 1.5});
     }},
    // Sums and products of signed zeros: the sign of each entry is kept.
    {"signed zeros", [](std::mt19937_64 &g) { return pick(g, {-0.0, 0.0, -0.0, 1.0, -1.0, -1e20}); }},
    // Squares that overflow or vanish, correlations beyond the float range.
    {"huge and tiny", [](std::mt19937_64 &g) {
         const double m = pick(g, {1e-170, 1e-160, 1e150, 1e160, 3.0});
         return std::uniform_int_distribution<int>(0, 1)(g) ? m : -m * std::uniform_real_distribution<double>(1, 2)(g);
     }},
    {"few values", [](std::mt19937_64 &g) { return static_cast<double>(std::uniform_int_distribution<int>(-2, 2)(g)); }},
};

constexpr tovi::Measure measures[] = {tovi::Measure::squared_distance, tovi::Measure::negative_inner_product,
                                      tovi::Measure::present_squared_distance, tovi::Measure::negative_correlation};

// Each row goes into a wider buffer filled with a sentinel, so that an entry
// written past its row shows.
TEST(Kernels, EveryPathGivesTheScalarMeasureBits) {
    const double sentinel = 12345.678;
    std::mt19937_64 g(1234);
    for (const ValueKind &kind : value_kinds)
        for (int dim : {0, 1, 2, 3, 4, 5, 6, 9})
            for (int n : {1, 3, 7, 8, 9, 15, 17, 26}) {
                std::vector<double> mat(static_cast<std::size_t>(n) * dim);
                for (double &v : mat) v = kind.value(g);
                const oracle::ItemRows rows = oracle::copy_item_rows(mat.data(), n, dim);
                const tovi::Panels panels = tovi::copy_panels(mat.data(), n, dim, false, true);
                const std::size_t out_stride = panels.stride + 8;
                for (tovi::Measure m : measures) {
                    std::vector<std::vector<double>> expected(n, std::vector<double>(n));
                    for (int j = 0; j < n; ++j) oracle::fill_dissimilarities(m, rows, n, j, expected[j].data());
                    for (tovi::Isa isa : available_isas())
                        // Starts off and on the lane block; one current item up
                        // to a few groups of them and their remainders.
                        for (int j0 : {0, 1, n / 2, n - 1})
                            for (int jn : {1, 2, 3, 4, 5, 7, 9, 16})
                                if (j0 + jn <= n) {
                                    std::vector<double> out(jn * out_stride, sentinel);
                                    std::vector<int> items(jn);
                                    for (int jj = 0; jj < jn; ++jj) items[jj] = j0 + jj;
                                    tovi::fill_rows_for(isa)(m, panels, items.data(), jn, out.data(), out_stride, 0, panels.stride);
                                    for (int jj = 0; jj < jn; ++jj) {
                                        for (int i = 0; i < n; ++i)
                                            ASSERT_TRUE(testing_support::same_bits(expected[j0 + jj][i], out[jj * out_stride + i]))
                                                << kind.what << ", " << name(isa) << ", measure " << static_cast<int>(m)
                                                << ", n=" << n << " dim=" << dim << " j0=" << j0 << " jn=" << jn << ": item "
                                                << j0 + jj << " entry " << i << " is " << out[jj * out_stride + i]
                                                << ", the scalar measure gives " << expected[j0 + jj][i];
                                        for (std::size_t i = panels.stride; i < out_stride; ++i)
                                            ASSERT_EQ(out[jj * out_stride + i], sentinel) << "written past the row";
                                    }
                                }
                }
            }
}

// A pass may serve any items in any order (a chosen subset): each row is its
// own item's, whatever comes before or after it, on every path and group.
TEST(Kernels, ScatteredItemsGetTheirOwnRows) {
    const int n = 21;
    std::mt19937_64 g(77);
    const std::vector<std::vector<int>> lists = {
        {20, 0},                          // ends first, reversed
        {5, 3, 17, 9, 1, 12, 20, 0},      // a full pass, scattered
        {7, 6, 5, 4, 3},                  // descending, a group and a remainder
        {13, 2, 19, 11, 8, 15, 1, 18, 4},  // past the group sizes
    };
    for (int dim : {1, 3, 5, 9}) {
        std::vector<double> mat(static_cast<std::size_t>(n) * dim);
        for (double &v : mat) v = value_kinds[0].value(g);
        mat[4] = -1e20;                   // item 4 misses its first coordinate
        if (dim > 1) mat[n + 9] = -1e20;  // item 9 its second
        const oracle::ItemRows rows = oracle::copy_item_rows(mat.data(), n, dim);
        const tovi::Panels panels = tovi::copy_panels(mat.data(), n, dim, false, true);
        for (tovi::Measure m : measures)
            for (tovi::Isa isa : available_isas())
                for (const std::vector<int> &items : lists) {
                    const int jn = static_cast<int>(items.size());
                    std::vector<double> out(jn * panels.stride);
                    tovi::fill_rows_for(isa)(m, panels, items.data(), jn, out.data(), panels.stride, 0, panels.stride);
                    for (int r = 0; r < jn; ++r) {
                        std::vector<double> expected(n);
                        oracle::fill_dissimilarities(m, rows, n, items[r], expected.data());
                        for (int i = 0; i < n; ++i)
                            ASSERT_TRUE(testing_support::same_bits(expected[i], out[r * panels.stride + i]))
                                << name(isa) << " measure " << static_cast<int>(m) << " dim=" << dim << " item "
                                << items[r] << " at place " << r << " entry " << i;
                    }
                }
    }
}

TEST(Kernels, MissingMarksAreTheScalarTestOncePerValue) {
    const double values[] = {-1e20, below_code, above_code, 1e20, nan, -nan, -inf, 0.0, -0.0, -1e20};
    const int n = 5, dim = 2;
    const tovi::Panels panels = tovi::copy_panels(values, n, dim, false, true);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < dim; ++c)
            EXPECT_EQ(panels.missing_at(i)[c * tovi::lane_block], tovi::is_missing(values[i + c * n]) ? -1 : 0)
                << values[i + c * n];
    EXPECT_EQ(panels.missing_at(0)[0], -1);
    EXPECT_EQ(panels.missing_at(4)[tovi::lane_block], -1);
    EXPECT_TRUE(tovi::copy_panels(values, n, dim, false, false).missing.empty());
}

// The copy over threads, in runs of panels, has each value where one thread
// puts it, zeros in the padding, the marks of the values, and standardised
// rows with the one-thread bits: counts of items around the runs' size.
TEST(Kernels, CopiesOverThreadsPutEveryValueInItsPlace) {
    std::mt19937_64 g(99);
    for (int n : {1, 7, 511, 513, 1300})
        for (int dim : {0, 1, 3})
            for (bool standardize : {false, true}) {
                std::vector<double> mat(static_cast<std::size_t>(n) * dim);
                for (double &v : mat) v = value_kinds[1].value(g);
                const tovi::Panels one = tovi::copy_panels(mat.data(), n, dim, standardize, !standardize);
                for (int threads : {1, 2, 3, 16}) {
                    const tovi::Panels p = tovi::copy_panels(mat.data(), n, dim, standardize, !standardize, threads);
                    ASSERT_EQ(p.values.size(), one.values.size());
                    ASSERT_EQ(p.missing.size(), one.missing.size());
                    for (std::size_t i = 0; i < p.stride; ++i)
                        for (int c = 0; c < dim; ++c) {
                            const double v = p.at(i)[c * tovi::lane_block];
                            const std::string where = "n=" + std::to_string(n) + " dim=" + std::to_string(dim) +
                                                      " threads=" + std::to_string(threads) + " item " +
                                                      std::to_string(i) + " coordinate " + std::to_string(c);
                            if (i >= static_cast<std::size_t>(n))
                                ASSERT_TRUE(testing_support::same_bits(v, 0.0)) << where << ": padding " << v;
                            else if (standardize)
                                ASSERT_TRUE(testing_support::same_bits(v, one.at(i)[c * tovi::lane_block])) << where;
                            else
                                ASSERT_TRUE(testing_support::same_bits(v, mat[i + static_cast<std::size_t>(c) * n])) << where;
                            if (!standardize) {
                                ASSERT_EQ(p.missing_at(i)[c * tovi::lane_block], tovi::is_missing(v) ? -1 : 0) << where;
                            }
                        }
                }
            }
}

// A block of entries first .. last-1 has the bits of the same entries of the
// whole rows, written from the block's start and not past its end: blocks of
// one lane block, of several, and the last one ending at the padded stride.
TEST(Kernels, BlocksOfEntriesGetTheScalarMeasureBits) {
    const double sentinel = 12345.678;
    std::mt19937_64 g(4321);
    for (const ValueKind &kind : {value_kinds[0], value_kinds[1], value_kinds[2]})
        for (int dim : {0, 2, 4, 5, 9})
            for (int n : {9, 23, 40}) {
                std::vector<double> mat(static_cast<std::size_t>(n) * dim);
                for (double &v : mat) v = kind.value(g);
                const oracle::ItemRows rows = oracle::copy_item_rows(mat.data(), n, dim);
                const tovi::Panels panels = tovi::copy_panels(mat.data(), n, dim, false, true);
                const std::vector<int> items = {n - 1, 0, n / 2, 1, 3};
                const int jn = static_cast<int>(items.size());
                for (tovi::Measure m : measures)
                    for (tovi::Isa isa : available_isas())
                        for (std::size_t first = 0; first < panels.stride; first += tovi::lane_block)
                            for (std::size_t last = first + tovi::lane_block; last <= panels.stride; last += 2 * tovi::lane_block) {
                                const std::size_t width = last - first, out_stride = width + 3;
                                std::vector<double> out(jn * out_stride, sentinel);
                                tovi::fill_rows_for(isa)(m, panels, items.data(), jn, out.data(), out_stride, first, last);
                                for (int r = 0; r < jn; ++r) {
                                    std::vector<double> expected(n);
                                    oracle::fill_dissimilarities(m, rows, n, items[r], expected.data());
                                    for (std::size_t i = first; i < last && i < static_cast<std::size_t>(n); ++i)
                                        ASSERT_TRUE(testing_support::same_bits(expected[i], out[r * out_stride + i - first]))
                                            << kind.what << ", " << name(isa) << " measure " << static_cast<int>(m)
                                            << " dim=" << dim << " n=" << n << " block " << first << ".." << last
                                            << ": item " << items[r] << " entry " << i;
                                    for (std::size_t i = width; i < out_stride; ++i)
                                        ASSERT_EQ(out[r * out_stride + i], sentinel) << "written past the block";
                                }
                            }
            }
}

// Each wider set, where the processor runs it, is what calls use by
// default and when it is asked for, in every stage that has vector code,
// and is a version of its own: the tests that run on every set then reach
// it. Where the processor lacks it, the test says so and is skipped.
struct StageKernels {
    const void *fill, *coordinates, *sums, *few, *scan, *count;
    bool operator==(const StageKernels &) const = default;
};

StageKernels kernels_for(tovi::Isa isa) {
    return {reinterpret_cast<const void *>(tovi::fill_rows_for(isa)),
            reinterpret_cast<const void *>(tovi::fill_coordinate_rows_for(isa)),
            reinterpret_cast<const void *>(tovi::window_sums_for(isa)),
            reinterpret_cast<const void *>(tovi::few_value_classes_for(isa)),
            reinterpret_cast<const void *>(tovi::scan_extremes_for(isa)),
            reinterpret_cast<const void *>(tovi::count_below_for(isa))};
}

void expect_chosen_where_it_runs(tovi::Isa isa, tovi::Isa narrower) {
    if (!tovi::isa_available(isa)) {
        GTEST_SKIP() << "this build or processor lacks " << tovi::isa_name(isa) << ": its kernels are not tested here";
    }
    const StageKernels wide = kernels_for(isa), narrow = kernels_for(narrower);
    EXPECT_TRUE(wide.fill != narrow.fill && wide.coordinates != narrow.coordinates && wide.sums != narrow.sums && wide.few != narrow.few &&
                wide.scan != narrow.scan && wide.count != narrow.count)
        << tovi::isa_name(isa) << " shares a stage's version with " << tovi::isa_name(narrower);
    if (isa == tovi::Isa::avx512 || !tovi::isa_available(tovi::Isa::avx512)) {
        EXPECT_TRUE(kernels_for(tovi::Isa::automatic) == wide);
    }
}

TEST(Isa, Avx2IsChosenWhereTheProcessorRunsIt) { expect_chosen_where_it_runs(tovi::Isa::avx2, tovi::Isa::baseline); }

TEST(Isa, Avx512IsChosenWhereTheProcessorRunsIt) { expect_chosen_where_it_runs(tovi::Isa::avx512, tovi::Isa::avx2); }

}  // namespace
