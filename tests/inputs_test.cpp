// The extension's inputs: the coordinate measures beyond qtovi's and the
// matrices of dissimilarities, row by row against the plain reference
// (tests/reference) bit for bit on every instruction set, hand-worked values
// for each measure and layout, and whole scores of small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dissimilarity/coordinate_measures.h"
#include "entry/item_loop.h"
#include "score/score_worker.h"
#include "dissimilarity/dissimilarity_matrix.h"
#include "dissimilarity/request_sides.h"
#include "ranking/row_ranker.h"
#include "reference/representation_reference.h"
#include "common/isa.h"
#include "support/routes.h"
#include "support/cross_host_cases.h"
#include "support/metric_cases.h"
#include "support/random_case.h"
#include "tovi_ext.h"

namespace {

// A NaN is equal to nothing, itself included, so the checks below that may meet one use same_bits,
// std::isnan or first_difference instead of plain equality.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
// The code for a missing coordinate. The present_ measures leave out a coordinate where either
// item holds it. It is an ordinary finite number, so any test that draws it must also settle which
// `complete` value goes with it.
const double M = -1e20;

using testing_support::available_isas;
const char *name(tovi::Isa isa) { return testing_support::isa_name(isa); }

// Sides made by calls: GCC 12 misreads nested braces around a vector as
// possibly uninitialised.
reference::Side matrix(int layout, std::vector<double> values) { return {layout, 0, 0, std::move(values)}; }
reference::Side coordinates(int dim, int metric, std::vector<double> values) {
    return {TOVI_COORDINATES, dim, metric, std::move(values)};
}

// The request borrows the side's storage: it holds a pointer into s.values, so the side must
// outlive the request and its vector must not be resized meanwhile. A side without values may pass
// a null pointer here.
tovi_representation as_request(const reference::Side &s) {
    return tovi_representation{s.values.data(), s.layout, s.dim, s.metric};
}

// The callers below keep the side alive for as long as they use the source, since the request
// behind it only points at the side's values.
std::unique_ptr<tovi::Representation> source_of(const reference::Side &s, int nitem, int complete,
                                                tovi::Isa isa = tovi::Isa::automatic) {
    return tovi::make_representation(as_request(s), nitem, complete, 1, isa);
}

// Every row of the source, nitem entries each, filled jn items at a time:
// runs from 0 up, or (backwards) runs from the last item down.
std::vector<double> rows_of(const tovi::Representation &source, int nitem, int jn, bool backwards = false) {
    // The three extra places hold the sentinel and are checked after each fill. Places between
    // nitem and row_stride() belong to the row as padding, so they may be written and are not
    // looked at.
    const std::size_t stride = source.row_stride() + 3;  // wider than needed: rows must not spill
    const double sentinel = 4242.5;
    std::vector<double> rows(static_cast<std::size_t>(nitem) * nitem);
    std::vector<double> out(jn * stride);
    std::vector<int> items(jn);
    for (int j0 = 0; j0 < nitem; j0 += jn) {
        const int k = std::min(jn, nitem - j0);
        // With 7 items and jn = 3, the backwards runs are (6, 5, 4), (3, 2, 1) and (0). The last
        // run may be shorter than jn, so k, not jn, goes to fill and bounds the loops.
        for (int r = 0; r < k; ++r) items[r] = backwards ? nitem - 1 - (j0 + r) : j0 + r;
        // Refilled before each run, because a stray write from an earlier run would otherwise be
        // indistinguishable from one made by this run.
        std::fill(out.begin(), out.end(), sentinel);
        source.fill(items.data(), k, out.data(), stride);
        for (int r = 0; r < k; ++r) {
            // Each row is filed under its item's number, not its place in the run, so results from
            // different run lengths and directions can be compared directly.
            for (int i = 0; i < nitem; ++i) rows[static_cast<std::size_t>(items[r]) * nitem + i] = out[r * stride + i];
            for (std::size_t i = source.row_stride(); i < stride; ++i)
                EXPECT_EQ(out[r * stride + i], sentinel) << "written past the row";
        }
    }
    return rows;
}

// The module's per-item loop and score over these sources.
std::vector<double> score_of(const reference::Side &x, const reference::Side &y, int nitem, int complete,
                             const std::vector<double> &frac, int nbhd) {
    // Both sources get the same item count and `complete` flag; the two sides may differ in
    // layout, metric and dimension.
    const auto xs = source_of(x, nitem, complete), ys = source_of(y, nitem, complete);
    std::vector<double> score(nitem * frac.size(), 0.0);
    // The worker writes through score.data(), so the vector has its full size, nitem entries for
    // each fraction, before the worker is made, and is not resized afterwards.
    tovi::ScoreWorker worker(nitem, frac.data(), static_cast<int>(frac.size()), nbhd, score.data(),
                             static_cast<std::size_t>(nitem), false, tovi::Routes{});
    tovi::run_items(*xs, *ys, nitem, tovi::ItemList{nullptr, 0, nitem}, worker);
    return score;
}

// Values that reach the corners of the arithmetic and the missing test.
double draw(std::mt19937_64 &g, int kind) {
    // The coin is nonzero three times in four. Kind 1 is therefore about a quarter special values,
    // and kind 2 about three quarters missing.
    std::uniform_int_distribution<int> coin(0, 3);
    switch (kind) {
        case 0: return std::normal_distribution<double>(0, 3)(g);
        case 1: {
            // 1e200 and 1e160 have squares that overflow to infinity, the square of -1e-170
            // vanishes to zero, and 5e-324 is the smallest positive double. Sums of these can give
            // infinities, NaN or zero norms.
            const double specials[] = {nan, inf, -inf, -0.0, 0.0, 1e200, -1e200, 5e-324, M, 1e160, -1e-170};
            return coin(g) ? std::normal_distribution<double>(0, 1)(g) : specials[g() % std::size(specials)];
        }
        case 2: return coin(g) ? M : std::normal_distribution<double>(0, 1)(g);  // mostly missing
        // With only three possible values, equal distances are common and short rows are often all
        // zeros, for which the cosine has no value.
        case 3: return static_cast<double>(std::uniform_int_distribution<int>(-1, 1)(g));  // ties, zero rows
        default: {
            // Both zeros are listed because results are compared by bits, so a kernel that gets
            // only the sign of a zero wrong still fails.
            const double few[] = {-0.0, 0.0, 1.0, -1.0, M};
            return few[g() % std::size(few)];
        }
    }
}

// One random matrix is drawn for each combination and its reference rows are worked out once. Then
// every available instruction set must reproduce them at each run length, which shows that a row
// depends neither on the kernel chosen nor on the items filled along with it.
TEST(CoordinateMeasures, EveryKernelGivesTheReferenceRowsBitForBit) {
    // The seed fixes the generator, but the standard library decides how distributions turn its
    // output into values. Cases may thus differ between libraries, which does no harm here because
    // the reference is computed from the same draw.
    std::mt19937_64 g(20261220);
    for (int metric : {TOVI_EUCLIDEAN, TOVI_COSINE, TOVI_MANHATTAN})
        for (int complete : {1, 0})
            for (int kind = 0; kind < 5; ++kind)
                for (int dim : {0, 1, 2, 3, 4, 5, 7, 12})
                    for (int n : {1, 2, 7, 9, 17, 26}) {
                        reference::Side side{TOVI_COORDINATES, dim, metric, {}};
                        // With dim = 0 the side has no values at all, yet there are still n rows
                        // of n entries to compare.
                        side.values.resize(static_cast<std::size_t>(n) * dim);
                        for (double &v : side.values) v = draw(g, kind);
                        const std::vector<double> expected = reference::dissimilarity_rows(side, n, complete);
                        for (tovi::Isa isa : available_isas()) {
                            const auto source = source_of(side, n, complete, isa);
                            for (int jn : {1, 3, 8}) {
                                // Only the runs of three go backwards, so descending item lists
                                // are covered without doubling the work.
                                const std::vector<double> rows = rows_of(*source, n, jn, jn == 3);
                                // Entry e belongs to item e / n and lies at place e % n of its
                                // row. The assertion ends the test at the first mismatch, since
                                // one wrong kernel would otherwise report thousands.
                                for (std::size_t e = 0; e < rows.size(); ++e)
                                    ASSERT_TRUE(testing_support::same_bits(expected[e], rows[e]))
                                        << name(isa) << " metric " << metric << " complete " << complete << " kind "
                                        << kind << " n=" << n << " dim=" << dim << " jn=" << jn << ": item "
                                        << e / n << " entry " << e % n << " is " << rows[e] << ", the reference gives "
                                        << expected[e];
                            }
                        }
                    }
}

// The expected values can be checked on paper. In the scaled case, coordinates 0 and 3 are shared,
// giving |1 - 2| + |5 - 1| = 5, and 5 * 4 / 2 = 10. In the opposite case the product is -3 and the
// squared lengths are 1 and 9, so the cosine is -3 / 3 = -1 and the distance 1 - (-1) = 2.
TEST(CoordinateMeasures, HandWorkedValues) {
    struct Case {
        const char *what;
        double (*measure)(const double *, const double *, int);
        // Both vectors of a case must have the same length, because only the size of a is passed
        // to the measure.
        std::vector<double> a, b;
        // NaN here means that the measure must return NaN: no shared coordinate, or no defined
        // angle.
        double expected;
    };
    const double r2 = std::sqrt(2.0);
    const std::vector<Case> cases = {
        {"city block", tovi::manhattan, {1, 2, 3}, {2, 4, 7}, 7},
        {"city block of signs", tovi::manhattan, {-1, 0.5}, {1, -0.5}, 3},
        {"no coordinates", tovi::manhattan, {}, {}, 0},
        {"two of four present, scaled up to four", tovi::present_manhattan, {1, M, 3, 5}, {2, 7, M, 1}, 10},
        {"all present: the plain sum", tovi::present_manhattan, {1, 2}, {4, 0}, 5},
        {"none shared", tovi::present_manhattan, {M, 1}, {1, M}, nan},
        {"orthogonal", tovi::cosine_distance, {1, 0}, {0, 1}, 1},
        {"opposite", tovi::cosine_distance, {1, 0}, {-3, 0}, 2},
        {"same direction", tovi::cosine_distance, {1, 1}, {2, 2}, 0},
        {"45 degrees", tovi::cosine_distance, {1, 0}, {1, 1}, 1 - 1 / r2},
        {"a row of zeros", tovi::cosine_distance, {0, 0}, {1, 2}, nan},
        {"overflowing squares: no angle", tovi::cosine_distance, {1e200, 0}, {1e200, 0}, nan},
        {"only the shared coordinates", tovi::present_cosine_distance, {1, M, 0}, {1, 5, 1}, 1 - 1 / r2},
        {"nothing shared", tovi::present_cosine_distance, {M, 1}, {1, M}, nan},
    };
    for (const Case &c : cases) {
        const double got = c.measure(c.a.data(), c.b.data(), static_cast<int>(c.a.size()));
        // EXPECT_DOUBLE_EQ never accepts NaN, not even against NaN, so those cases need their own
        // check. For the others it allows four units in the last place, which covers the rounding
        // of 1 - 1 / r2.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else
            EXPECT_DOUBLE_EQ(got, c.expected) << c.what;
    }
}

// scipy.spatial.distance.cdist (and sklearn.metrics.pairwise_distances,
// which agree) on three items of four coordinates; scipy sums in another
// order, so the entries agree to a few units in the last place.
TEST(CoordinateMeasures, ValuesAreThoseOfScipy) {
    // Each item's coordinates lie side by side, as the scalar measures read them. For example,
    // items 0 and 1 are 0.8 + 1.6 + 3.1 + 1.5 = 7.0 apart by city block.
    const double items[3][4] = {{0.3, -1.2, 2.5, 0.7}, {1.1, 0.4, -0.6, 2.2}, {-2.0, 0.9, 0.1, -0.4}};
    const double cosine[3][3] = {{0.0, 1.0149230380250018, 1.2664579511779006},
                                 {1.0149230380250018, 0.0, 1.4860125005753404},
                                 {1.2664579511779006, 1.4860125005753404, 0.0}};
    const double cityblock[3][3] = {{0.0, 7.0, 7.9}, {7.0, 0.0, 6.9}, {7.9, 6.9, 0.0}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Doubles between 1 and 2 are about 2.2e-16 apart, so this tolerance admits a
            // difference of one step but not two. Near 7 the step is about 8.9e-16, and the
            // city-block tolerance below admits nine.
            EXPECT_NEAR(tovi::cosine_distance(items[j], items[i], 4), cosine[j][i], 4e-16) << j << ", " << i;
            EXPECT_NEAR(tovi::manhattan(items[j], items[i], 4), cityblock[j][i], 8e-15) << j << ", " << i;
        }
}

// Rounding can put the cosine of nearly parallel rows past 1; the distance
// is clipped at 0, and the item's own entry is exactly 0.
TEST(CoordinateMeasures, CosineIsClippedAndOwnEntryIsZero) {
    std::mt19937_64 g(7);
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<double> a(5), b(5);
        for (int k = 0; k < 5; ++k) {
            a[k] = std::normal_distribution<double>(0, 1)(g);
            // Multiplying by 3 keeps the direction except for rounding, so the true distance is 0
            // or very nearly so, and an unclipped result could fall on either side of it.
            b[k] = a[k] * 3.0;
        }
        // Only the sign is checked for the scaled copy, as rounding may leave a tiny positive
        // distance. The vector against itself must give exactly 0.
        ASSERT_GE(tovi::cosine_distance(a.data(), b.data(), 5), 0.0) << "trial " << trial;
        ASSERT_EQ(tovi::cosine_distance(a.data(), a.data(), 5), 0.0) << "trial " << trial;
    }
    // The first argument is the product sum and the others the two squared lengths. Here the
    // cosine is the next double above 1, so without the clip the result would be about -2.2e-16.
    EXPECT_EQ(tovi::cosine_from_sums(1.0000000000000002, 1.0, 1.0), 0.0);
    EXPECT_EQ(tovi::cosine_from_sums(-1.0000000000000002, 1.0, 1.0), 2.0);
    // Zero lengths leave no angle, so NaN must survive the clipping. A clip built from min and max
    // can turn NaN into one of its bounds, depending on the order of the arguments.
    EXPECT_TRUE(std::isnan(tovi::cosine_from_sums(0.0, 0.0, 0.0)));
}

// The expected rows are written out by hand. With the square matrix read by columns, row 0 takes
// places 0, 3 and 6, which gives (0, 2, 7). For the condensed one, item 2 takes 2 from (0,2), 4
// from (1,2), its own 0, and 6 from (2,3).
TEST(DissimilarityMatrix, RowsAreReadAsLaidOut) {
    // Column-major 3 x 3: item i's entry for item j at [i + 3 j]; not
    // symmetric, and the diagonal is not the smallest in row 1.
    const std::vector<double> square = {0, 9, 4,   //
                                        2, 5, 8,   //
                                        7, 1, 0};  // column 2
    // Row 1 (item 1's view) is (9, 5, 1).
    // Condensed for 4 items: (0,1) (0,2) (0,3) (1,2) (1,3) (2,3).
    const std::vector<double> condensed = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char *what;
        reference::Side side;
        int nitem;
        std::vector<double> rows;  // row j at j * nitem
    };
    // The square matrices keep their diagonal as given, such as the 5 in row 1, whereas a
    // condensed matrix stores none and its rows get 0 there. A single item's condensed matrix is
    // empty but still yields one row holding 0.
    const std::vector<Case> cases = {
        {"square", matrix(TOVI_SQUARE, square), 3, {0, 2, 7, 9, 5, 1, 4, 8, 0}},
        {"condensed", matrix(TOVI_CONDENSED, condensed), 4, {0, 1, 2, 3, 1, 0, 4, 5, 2, 4, 0, 6, 3, 5, 6, 0}},
        {"condensed, two items", matrix(TOVI_CONDENSED, {2.5}), 2, {0, 2.5, 2.5, 0}},
        {"condensed, one item", matrix(TOVI_CONDENSED, {}), 1, {0}},
        {"square, NaN kept", matrix(TOVI_SQUARE, {nan, 1, -inf, 0}), 2, {nan, -inf, 1, 0}},
        // The same values by rows: row 1 is (2, 5, 8).
        {"square by rows", matrix(TOVI_SQUARE_BY_ROWS, square), 3, {0, 9, 4, 2, 5, 8, 7, 1, 0}},
    };
    for (const Case &c : cases) {
        const auto source = source_of(c.side, c.nitem, 1);
        // A run length of 8 exceeds each item count here, so it fills all rows in one call; runs
        // of two go from the last item down.
        for (int jn : {1, 2, 8}) {
            const std::vector<double> rows = rows_of(*source, c.nitem, jn, jn == 2);
            const std::vector<double> plain = reference::dissimilarity_rows(c.side, c.nitem, 1);
            for (std::size_t e = 0; e < rows.size(); ++e) {
                // The comparison is by bits so that the NaN and -inf entries can be checked like
                // the rest.
                EXPECT_TRUE(testing_support::same_bits(rows[e], c.rows[e]))
                    << c.what << " jn=" << jn << ": entry " << e << " is " << rows[e] << ", not " << c.rows[e];
                // The reference is held to the same hand-written rows, because the random tests
                // rely on it.
                EXPECT_TRUE(testing_support::same_bits(rows[e], plain[e])) << c.what << ": the reference differs";
            }
        }
    }
}

// A square matrix filled from the condensed one reads the same rows: the
// triangle's index arithmetic at every place, on sizes up to a few lane
// blocks.
TEST(DissimilarityMatrix, CondensedAndSquareOfOneSymmetricMatrixAgree) {
    std::mt19937_64 g(99);
    for (int n : {2, 3, 8, 9, 31}) {
        // The square matrix starts as zeros and its diagonal is never written, which matches the
        // zero diagonal implied by the condensed form.
        std::vector<double> condensed(tovi::condensed_size(n)), square(static_cast<std::size_t>(n) * n, 0.0);
        std::size_t k = 0;
        // This loop order is the condensed layout itself: all pairs of item 0, then those of item
        // 1, and so on. Swapping the loops would put the values at the wrong pairs.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                // Whole numbers below 1000 are exact and never NaN, so the vectors can be compared
                // with plain equality below.
                condensed[k] = static_cast<double>(g() % 1000);
                // k moves on only here, after the same value has gone to both mirrored places.
                square[i + j * n] = square[j + i * n] = condensed[k++];
            }
        const reference::Side cs = matrix(TOVI_CONDENSED, condensed), ss = matrix(TOVI_SQUARE, square);
        // The two sources are read with different run lengths and in opposite directions; rows_of
        // files rows by item, so the results still line up.
        EXPECT_EQ(rows_of(*source_of(cs, n, 1), n, 3), rows_of(*source_of(ss, n, 1), n, 8, true)) << "n=" << n;
    }
}

// The cases show that validity depends on the layout. Metric and dimension count only for
// coordinates, and a null pointer is accepted only where the request needs no values, as with
// dimension 0 or one item's condensed matrix.
TEST(Representation, RefusesWhatCannotBeServed) {
    const double v[4] = {0, 1, 1, 0};
    struct Case {
        const char *what;
        tovi_representation rep;
        int nitem;
        int status;
    };
    const std::vector<Case> cases = {
        {"coordinates", {v, TOVI_COORDINATES, 2, TOVI_MANHATTAN}, 2, TOVI_OK},
        {"qtovi's inner product", {v, TOVI_COORDINATES, 2, TOVI_INNER}, 2, TOVI_OK},
        {"metric 0", {v, TOVI_COORDINATES, 2, 0}, 2, TOVI_INVALID},
        {"metric 7", {v, TOVI_COORDINATES, 2, 7}, 2, TOVI_INVALID},
        {"negative dimension", {v, TOVI_COORDINATES, -1, TOVI_COSINE}, 2, TOVI_INVALID},
        {"no values", {nullptr, TOVI_COORDINATES, 2, TOVI_COSINE}, 2, TOVI_INVALID},
        {"no coordinates need no values", {nullptr, TOVI_COORDINATES, 0, TOVI_COSINE}, 2, TOVI_OK},
        {"square without values", {nullptr, TOVI_SQUARE, 0, 0}, 2, TOVI_INVALID},
        {"square by rows without values", {nullptr, TOVI_SQUARE_BY_ROWS, 0, 0}, 2, TOVI_INVALID},
        {"a matrix ignores metric and dim", {v, TOVI_SQUARE, -5, 99}, 2, TOVI_OK},
        {"one item's condensed matrix is empty", {nullptr, TOVI_CONDENSED, 0, 0}, 1, TOVI_OK},
        {"layout 4", {v, 4, 2, TOVI_SQEUCLIDEAN}, 2, TOVI_INVALID},
        {"negative layout", {v, -1, 2, TOVI_SQEUCLIDEAN}, 2, TOVI_INVALID},
    };
    for (const Case &c : cases) EXPECT_EQ(tovi::check_representation(c.rep, c.nitem), c.status) << c.what;
}

// Whole scores of small hand-made cases against the reference's loop, and
// hand-worked ranks where the matrix decides them.
TEST(Representation, SmallCasesScoreAsTheReference) {
    // Item i's view in column-major order: row 0 (3, 0, 1) puts item 1
    // nearest, before item 0 itself.
    const std::vector<double> skewed = {3, 2, 5, 0, 0, 1, 1, 9, 4};
    // Read by columns, the rows are (0, 1, NaN), (NaN, 0, 3) and (2, NaN, 0), so each item has one
    // NaN, at a different place each time.
    const std::vector<double> with_nan = {0, nan, 2, 1, 0, nan, nan, 3, 0};
    const std::vector<double> coords3 = {0, 1, 3, 0, 2, 2};  // 3 items, 2-D
    struct Case {
        const char *what;
        reference::Side x, y;
        int nitem;
        // Zero only for the case whose coordinates include the missing code.
        int complete;
    };
    const std::vector<Case> cases = {
        {"non-symmetric against coordinates", matrix(TOVI_SQUARE, skewed), coordinates(2, 1, coords3), 3, 1},
        {"NaN entries", matrix(TOVI_SQUARE, with_nan), matrix(TOVI_SQUARE, skewed), 3, 1},
        {"condensed against cosine", matrix(TOVI_CONDENSED, {1, 2, 0.5}), coordinates(2, 5, coords3), 3, 1},
        {"two items", matrix(TOVI_CONDENSED, {4}), matrix(TOVI_SQUARE, {1, 0, 0, 1}), 2, 1},
        {"Manhattan with a missing coordinate against a matrix",
         coordinates(2, 6, {0, 1, M, 0, 2, 2}), matrix(TOVI_CONDENSED, {1, 2, 0.5}), 3, 0},
        {"correlation reference, Euclidean embedding",
         coordinates(3, 2, {1, 2, 3, 2, 4, 5, 3, 7, 7}), coordinates(2, 4, coords3), 3, 1},
    };
    const std::vector<double> frac = {1.0 / 3, 2.0 / 3, 1.0};
    // nbhd goes up to 3 for every case, which is more than the item count of the two-item case, so
    // that corner is compared with the reference too.
    for (const Case &c : cases)
        for (int nbhd : {1, 2, 3}) {
            const std::vector<double> got = score_of(c.x, c.y, c.nitem, c.complete, frac, nbhd);
            const std::vector<double> want = reference::score(c.x, c.y, c.nitem, c.complete, frac, nbhd);
            // first_difference gives -1 when there is no difference; any other result is where the
            // two scores part.
            ASSERT_EQ(testing_support::first_difference(got, want), -1) << c.what << ", nbhd " << nbhd;
        }
    // By hand: in the skewed matrix item 0 ranks (item 0, 1, 2) as (3, 1, 2),
    // item 1 as (2, 1, 3), item 2 as (3, 1, 2).
    const reference::Side side = matrix(TOVI_SQUARE, skewed);
    // Ranking is checked on the rows themselves, apart from the scoring above. Row 1 is (2, 0, 9),
    // so its ranks are (2, 1, 3): the smallest entry gets rank 1, and the item's own entry is
    // ranked like the others.
    const std::vector<double> rows = rows_of(*source_of(side, 3, 1), 3, 1);
    const int expected[3][3] = {{3, 1, 2}, {2, 1, 3}, {3, 1, 2}};
    // One workspace sized for three items serves all three rows in turn, so a row's ranks must not
    // depend on what the previous row left in it.
    tovi::RankWork work(3, tovi::Routes{});
    for (int j = 0; j < 3; ++j) {
        // Ranking gets its own copy of the row, which keeps `rows` as it was filled.
        std::vector<double> row(rows.begin() + 3 * j, rows.begin() + 3 * j + 3);
        std::vector<int> rank(3);
        tovi::rank_row(3, row.data(), work, rank.data());
        EXPECT_EQ(rank, std::vector<int>(expected[j], expected[j] + 3)) << "item " << j;
    }
}

// Random requests of every layout and metric pair, on rows long enough for
// the module's fast ranking routes, against the reference's whole loop.
TEST(Representation, RandomRequestsScoreAsTheReference) {
    // All trials draw from this one generator, so adding, removing or reordering a draw changes
    // every trial after it.
    std::mt19937_64 g(314159);
    const int layouts[] = {TOVI_COORDINATES, TOVI_SQUARE, TOVI_CONDENSED, TOVI_SQUARE_BY_ROWS};
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 1 + static_cast<int>(g() % 90);
        const int complete = static_cast<int>(g() % 2);
        // Both sides share the kind of values, and matrices draw from it as well. Their entries
        // can therefore be NaN, infinite, negative, tied or equal to the missing code.
        const int kind = static_cast<int>(g() % 5);
        reference::Side sides[2];
        for (reference::Side &s : sides) {
            s.layout = layouts[g() % 4];
            // Metric and dimension are drawn for matrices too, although only coordinates use them.
            // This keeps the number of direct draws the same for each layout.
            s.metric = 1 + static_cast<int>(g() % 6);
            s.dim = static_cast<int>(g() % 6);
            // The count must match the layout: n * dim coordinates, one value for each pair, or a
            // full n * n. It can be zero, for dimension 0 or for the condensed matrix of one item.
            const std::size_t count = s.layout == TOVI_COORDINATES ? static_cast<std::size_t>(n) * s.dim
                                      : s.layout == TOVI_CONDENSED ? tovi::condensed_size(n)
                                                                   : static_cast<std::size_t>(n) * n;
            s.values.resize(count);
            for (double &v : s.values) v = draw(g, kind);
        }
        const std::vector<double> frac = {0.1, 0.5};
        const int nbhd = 1 + static_cast<int>(g() % 3);
        const std::vector<double> got = score_of(sides[0], sides[1], n, complete, frac, nbhd);
        const std::vector<double> want = reference::score(sides[0], sides[1], n, complete, frac, nbhd);
        ASSERT_EQ(testing_support::first_difference(got, want), -1)
            << "trial " << trial << ": n=" << n << " complete " << complete << " kind " << kind << " layouts "
            << sides[0].layout << "/" << sides[1].layout << " metrics " << sides[0].metric << "/" << sides[1].metric;
    }
}

// The cases that every host repeats: the module's scores and the plain
// reference's are the committed bits.
TEST(Representation, MetricCasesGiveTheCommittedBits) {
    const auto cases = testing_support::load_metric_cases(TOVI_CASES_DIR);
    // Without this check, a wrong directory or an empty list would let the loop below pass without
    // comparing anything.
    ASSERT_FALSE(cases.empty());
    for (const auto &c : cases) {
        const std::vector<double> expected =
            testing_support::read_doubles(std::string(TOVI_CASES_DIR) + "/" + c.name + ".expected.bin");
        // The module and the reference are each compared with the stored results, not with each
        // other. If one fails, that side has changed; if both fail alike, the stored results or
        // the case's inputs are the likelier cause. These checks do not stop the loop, so a run
        // reports every case that differs.
        EXPECT_EQ(testing_support::first_difference(score_of(c.x, c.y, c.nitem, c.complete, c.frac, c.nbhd), expected),
                  -1)
            << c.name << ": not the committed results; if the change is intended, run `make cases`";
        EXPECT_EQ(testing_support::first_difference(reference::score(c.x, c.y, c.nitem, c.complete, c.frac, c.nbhd),
                                                    expected),
                  -1)
            << c.name << ": the reference differs";
    }
}

}  // namespace
