// The dissimilarity measures on small worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "dissimilarity/metrics.h"
#include "input/missing.h"
#include "input/standardize.h"
#include "reference/measures.h"

namespace {

// Squaring this code's difference from 0 gives the 1e40 that one complete-measure test expects.
constexpr double M = tovi::missing_code;

// Item rows given row by row (item i's coordinates together).
oracle::ItemRows rows_of(std::vector<std::vector<double>> items) {
    // Every item must be as long as the first, which alone sets dim. No items at all give dim 0
    // rather than a read of items[0].
    oracle::ItemRows rows;
    rows.dim = items.empty() ? 0 : static_cast<int>(items[0].size());
    for (const auto &item : items) rows.values.insert(rows.values.end(), item.begin(), item.end());
    return rows;
}

// Returns item 0's dissimilarity to every item, itself included at index 0. The item count is
// recovered from the flat values, and the fallback divisor of 1 keeps rows of dim 0 from dividing
// by zero.
std::vector<double> row_for_first_item(tovi::Measure measure, const oracle::ItemRows &rows) {
    const int n = static_cast<int>(rows.values.size() / (rows.dim ? rows.dim : 1));
    std::vector<double> diss(n);
    oracle::fill_dissimilarities(measure, rows, n, 0, diss.data());
    return diss;
}

// Item 0 against item 1 gives 1 + 4 + 16 = 21 as a squared distance and 2 + 8 + 21 = 31 as an
// inner product. Inner products are negated so that a smaller entry means nearer for this measure
// too.
const std::vector<std::vector<double>> worked = {{1, 2, 3}, {2, 4, 7}, {3, 5, 7}};

TEST(CompleteMeasures, WorkedExample) {
    EXPECT_EQ(row_for_first_item(tovi::Measure::squared_distance, rows_of(worked)), (std::vector<double>{0, 21, 29}));
    EXPECT_EQ(row_for_first_item(tovi::Measure::negative_inner_product, rows_of(worked)),
              (std::vector<double>{-14, -31, -34}));

    // {1, 2, 3} has mean 2 and squared deviations summing to 2. Dividing by 3, not by 2, gives a
    // variance of 2/3, so the first value becomes -1 / sqrt(2/3) = -sqrt(1.5).
    oracle::ItemRows standardized = rows_of(worked), unused;
    unused.values.resize(3);  // a second representation with no coordinates
    oracle::standardize_items(standardized, unused, 3);
    EXPECT_DOUBLE_EQ(standardized.row(0)[0], -std::sqrt(1.5));
    EXPECT_EQ(standardized.row(0)[1], 0.0);
    // {3, 5, 7} is {1, 2, 3} stretched and shifted, so both standardize to the same values and
    // items 0 and 2 tie exactly. Their product is 1.5 + 0 + 1.5 = 3, checked with a tolerance
    // because the square roots are rounded.
    const std::vector<double> d = row_for_first_item(tovi::Measure::negative_inner_product, standardized);
    EXPECT_EQ(d[0], d[2]);
    EXPECT_NEAR(d[0], -3.0, 1e-12);
    EXPECT_NEAR(d[1], -2.980, 1e-3);
}

// A row without spread has deviations of 0 over a deviation of 0, which is NaN. A single value is
// such a row as well.
TEST(CompleteMeasures, ConstantRowStandardizesToNaN) {
    std::vector<double> row = {1, 1, 1};
    tovi::standardize_row(row.data(), 3);
    for (double v : row) EXPECT_TRUE(std::isnan(v));
    std::vector<double> single = {7};
    tovi::standardize_row(single.data(), 1);
    EXPECT_TRUE(std::isnan(single[0]));
}

// The complete measures do not look for the code, so it enters the arithmetic and its difference
// from 0 is squared like any other.
TEST(CompleteMeasures, MissingCodeIsAnOrdinaryNumber) {
    const oracle::ItemRows rows = rows_of({{M}, {0}});
    EXPECT_EQ(row_for_first_item(tovi::Measure::squared_distance, rows)[1], 1e40);
}

// The match is exact: the doubles on either side of the code are ordinary values, and so are NaN
// and minus infinity.
TEST(MissingMeasures, OnlyTheCodeItselfIsMissing) {
    EXPECT_TRUE(tovi::is_missing(M));
    for (double v : {std::nextafter(M, 0.0), std::nextafter(M, -HUGE_VAL), 0.0, 1e300, -1e300, std::nan(""), -HUGE_VAL})
        EXPECT_FALSE(tovi::is_missing(v)) << v;
}

// Both vectors must have the same length, since the loop passes the size of a alone.
struct PresentDistanceCase {
    const char *what;
    std::vector<double> a, b;
    double entry;  // NaN: expect NaN
};

// A position counts only if both items have it. In the first case that leaves positions 0 and 3,
// so 1 + 16 = 17 is scaled by 4/2 to 34. With no position left there is nothing to scale, and the
// entry is NaN rather than 0, which would read as identical items.
TEST(MissingMeasures, SquaredDistanceScalesUpToAllCoordinates) {
    const std::vector<PresentDistanceCase> cases = {
        {"two of four used: 17 scaled by 4/2", {1, M, 3, 5}, {2, 7, M, 1}, 34},
        {"all used: the plain sum", {1, 2, 3}, {2, 4, 7}, 21},
        {"one of three used", {1, M, M}, {4, 0, 1}, 27},
        {"none used", {M, 1}, {2, M}, NAN},
        {"no coordinates", {}, {}, NAN},
        {"own entry", {1, M, 4}, {1, M, 4}, 0},
    };
    for (const auto &c : cases) {
        double entry = 0.0;
        oracle::add_present_squared_distance(c.a.data(), c.b.data(), static_cast<int>(c.a.size()), &entry);
        // NaN equals nothing, itself included, so an expected NaN needs its own branch.
        if (std::isnan(c.entry))
            EXPECT_TRUE(std::isnan(entry)) << c.what;
        else
            EXPECT_EQ(entry, c.entry) << c.what;
    }
}

// The expected value is a float so that it can be compared exactly with the float that
// pairwise_corr returns.
struct CorrelationCase {
    const char *what;
    std::vector<double> a, b;
    float corr;  // NaN: expect NaN
};

// In the first case the deviation products sum to 2.25 - 0.25 - 0.25 + 2.25 = 4 and each row's
// squares sum to 5, giving 4/5. One used position has no spread, so its correlation is NaN.
TEST(MissingMeasures, CorrelationIsRoundedToSinglePrecision) {
    const std::vector<CorrelationCase> cases = {
        {"0.8 rounds to the nearest float", {1, 2, 3, 4}, {1, 3, 2, 4}, 0.8f},
        {"own row with a missing position", {1, 2, M, 4}, {1, 2, M, 4}, 1.0f},
        {"two used positions", {1, 2, 3, M}, {2, 1, M, 5}, -1.0f},
        {"one used position", {1, M}, {2, 3}, NAN},
        {"no coordinates", {}, {}, NAN},
    };
    for (const auto &c : cases) {
        const float r = oracle::pairwise_corr(c.a.data(), c.b.data(), static_cast<int>(c.a.size()));
        if (std::isnan(c.corr))
            EXPECT_TRUE(std::isnan(r)) << c.what;
        else
            EXPECT_EQ(r, c.corr) << c.what;
    }
    // The rounding to float survives in the double entry: 0.8f widened is 0.800000011920929, not
    // 0.8. Ties between items depend on this value, so it is compared exactly.
    const oracle::ItemRows rows = rows_of({{1, 2, 3, 4}, {1, 3, 2, 4}});
    EXPECT_EQ(row_for_first_item(tovi::Measure::negative_correlation, rows)[1], -0.800000011920929);
}

// Positions 0, 3 and 4 are present in both rows. Leaving the others out must give the same bits as
// rows that never had them, and swapping the two rows must not change the bits either.
TEST(MissingMeasures, MissingPositionsAddNothing) {
    const std::vector<double> a = {0.5, M, 2.25, -1, 3}, b = {1.5, 4, M, 2, -0.5};
    const std::vector<double> a_used = {0.5, -1, 3}, b_used = {1.5, 2, -0.5};
    EXPECT_EQ(oracle::pairwise_corr(a.data(), b.data(), 5), oracle::pairwise_corr(a_used.data(), b_used.data(), 3));
    EXPECT_EQ(oracle::pairwise_corr(a.data(), b.data(), 5), oracle::pairwise_corr(b.data(), a.data(), 5));
}

// Any non-zero complete counts as complete, -7 included. Codes other than 1 and 2 fall back to the
// inner product, or to the correlation when complete is 0. Standardizing belongs to metric 2 with
// complete data only, as the correlation measure takes the rows as they are.
TEST(Dispatch, ChoosesByMetricAndCompleteAlone) {
    using tovi::Measure;
    struct Row {
        int metric, complete;
        Measure measure;
        bool standardized;
    };
    for (const Row &r : std::vector<Row>{{1, 1, Measure::squared_distance, false},
                                          {1, -7, Measure::squared_distance, false},
                                          {2, 1, Measure::negative_inner_product, true},
                                          {3, 1, Measure::negative_inner_product, false},
                                          {0, 1, Measure::negative_inner_product, false},
                                          {-4, 1, Measure::negative_inner_product, false},
                                          {1, 0, Measure::present_squared_distance, false},
                                          {2, 0, Measure::negative_correlation, false},
                                          {0, 0, Measure::negative_correlation, false},
                                          {-1, 0, Measure::negative_correlation, false}}) {
        const tovi::Metric &metric = tovi::qtovi_metric(r.metric);
        EXPECT_EQ(tovi::measure_of(metric, r.complete), r.measure) << r.metric << "," << r.complete;
        EXPECT_EQ(tovi::standardizes(metric, r.complete), r.standardized) << r.metric << "," << r.complete;
    }
}

// A row added to the table of metrics must have a code and a name of its
// own, and a metric beyond qtovi's the scalar definitions of both its
// kernels, which the kernels are tested against.
TEST(MetricTable, EachCodeAndNameOnceAndEveryKernelDefined) {
    // insert reports false in second when the value was already there, which exposes a row that
    // repeats an earlier code or name.
    std::set<int> codes;
    std::set<std::string> names;
    for (const tovi::Metric &m : tovi::metric_table) {
        EXPECT_TRUE(codes.insert(m.code).second) << m.name << ": its code is another row's";
        EXPECT_TRUE(names.insert(m.name).second) << m.name << ": its name is another row's";
        // Comparing addresses shows that the lookup lands on this very row, not on another one
        // with the same key.
        EXPECT_EQ(tovi::find_metric(m.code), &m) << m.name;
        EXPECT_EQ(tovi::find_metric(m.name), &m) << m.name;
        // A metric has both scalar definitions or neither; the checks below rely on that and test
        // the missing one without a null check of its own.
        EXPECT_EQ(m.scalar == nullptr, m.scalar_missing == nullptr) << m.name;
        if (m.scalar != nullptr) {
            EXPECT_EQ(tovi::scalar_definition(m.complete), m.scalar) << m.name;
            EXPECT_EQ(tovi::scalar_definition(m.missing), m.scalar_missing) << m.name;
        }
    }
    // Lookup by code is strict here, unlike qtovi_metric, which the dispatch test gives codes such
    // as 0 and -4. Names are case sensitive, and a null name finds nothing.
    for (int code : {0, -1, 8}) EXPECT_EQ(tovi::find_metric(code), nullptr) << code;
    for (const char *name : {"hamming", "Euclidean", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(tovi::find_metric(name), nullptr) << (name ? name : "null");
}

}  // namespace
