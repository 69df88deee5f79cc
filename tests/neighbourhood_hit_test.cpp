// The neighbourhood hit against its definition: a hand-worked call, the
// plain reference on generated data (ties, duplicate items, missing values
// and missing labels, n = 3 upward), and the same bits for every split of
// the items, thread count and route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "entry/requests.h"
#include "reference/literal_qtovi.h"
#include "reference/neighbourhood_hit_reference.h"
#include "tovi_ext.h"

namespace {

using Counts = std::vector<long long>;
// This code is negative, so tests can pick out unlabelled items with codes[j] < 0.
constexpr int none = TOVI_NO_LABEL;

// Unlabelled items have NaN entries, which == would report as different, so any two NaNs count as
// the same. Everything else is compared by its bytes, which also tells 0.0 from -0.0.
bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Coordinates are stored by column: coordinate c of item i is at i + c * n. codes holds one class
// per item, or none.
struct Data {
    std::string what;
    int n, xdim, ydim, complete;
    std::vector<double> x, y;
    std::vector<int> codes;
};

// Coordinates of one kind and labels of one pattern.
Data make_data(const std::string &kind, const std::string &labels, int n, std::uint64_t seed) {
    // The seed fixes every draw, so a failing case can be repeated from its kind, label pattern, n
    // and seed.
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 2), classes(0, 3);
    std::bernoulli_distribution gap(0.2);
    // Three coordinates in x and two in y, complete unless the kind below says otherwise.
    Data d{kind + "/" + labels + " n=" + std::to_string(n), n, 3, 2, 1, {}, {}, {}};
    d.x.resize(static_cast<std::size_t>(n) * d.xdim);
    d.y.resize(static_cast<std::size_t>(n) * d.ydim);
    // The grid draws only 0, 1 and 2, so equal distances are common and the order among ties
    // matters.
    for (double &v : d.x) v = kind == "grid" ? small(rng) : normal(rng);
    for (double &v : d.y) v = kind == "grid" ? small(rng) : normal(rng);
    // Items 1, 4, 7 and so on become copies of the item before them. Only x is changed, so the
    // duplicates tie in the reference but not in the embedding.
    if (kind == "duplicates")
        for (int i = 1; i < n; i += 3)
            for (int c = 0; c < d.xdim; ++c) d.x[i + c * n] = d.x[i - 1 + c * n];
    // complete has to become 0 along with the marked values; otherwise the code would be measured
    // as an ordinary number.
    if (kind == "missing") {
        d.complete = 0;
        for (double &v : d.x)
            if (gap(rng)) v = TOVI_MISSING_CODE;
    }
    for (int i = 0; i < n; ++i) {
        // A class is drawn for each item even where the pattern replaces it below.
        int code = classes(rng);
        if (labels == "one class") code = 7;
        if (labels == "some missing" && gap(rng)) code = none;
        // Large codes are classes like any other.
        if (labels == "large codes") code = code == 3 ? 2147483647 : code * 1000003;
        d.codes.push_back(code);
    }
    // Without a labelled item tovi_hit_curves refuses the call, so a small n with unlucky draws
    // would fail for the wrong reason.
    if (labels == "some missing") d.codes[0] = 1;  // at least one labelled item
    return d;
}

// The request only points into d and items, so both must outlive it. A null items asks for all the
// items in order.
tovi_request request_for(const Data &d, int threads = 1, const int *items = nullptr, int nlisted = 0) {
    tovi_request q{};
    q.nitem = d.n;
    q.x = {d.x.data(), TOVI_COORDINATES, d.xdim, TOVI_SQEUCLIDEAN};
    q.y = {d.y.data(), TOVI_COORDINATES, d.ydim, TOVI_SQEUCLIDEAN};
    q.complete = d.complete;
    q.items = items;
    q.nlisted = nlisted;
    q.threads = threads;
    return q;
}

// One labelled call's outputs.
struct Result {
    // hits holds the embedding's counts for K = 1 to max_k, then the reference's. hit_per_item is
    // stored by column with one row per requested item: first a column per size in ks for the
    // embedding, then as many for the reference.
    Counts sums, hits;
    std::vector<double> per_item, hit_per_item;
};

// Runs one labelled request through the internal entry, which unlike the public one lets a test
// force the window route.
Result call(const Data &d, int max_k, const std::vector<int> &ks, int threads = 1, const int *items = nullptr,
            int nlisted = 0, tovi::WindowRoute route = tovi::WindowRoute::automatic) {
    const int nk = static_cast<int>(ks.size());
    // With an item list the per-item rows follow the list, so their stride is nlisted and not n.
    const std::size_t nrow = items != nullptr ? static_cast<std::size_t>(nlisted) : static_cast<std::size_t>(d.n);
    Result r{Counts(TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k), 0), Counts(2 * static_cast<std::size_t>(max_k), 0),
             std::vector<double>(nrow * TOVI_QUALITY_PER_ITEM * ks.size()), std::vector<double>(nrow * 2 * ks.size())};
    const tovi_request q = request_for(d, threads, items, nlisted);
    const tovi_class_labels labels{d.codes.data(), r.hits.data(), r.hit_per_item.data()};
    const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, route};
    // This has to be EXPECT and not ASSERT, because ASSERT returns without a value and this
    // function returns a Result.
    EXPECT_EQ(tovi::quality_request(&q, max_k, ks.data(), nk, r.sums.data(), r.per_item.data(), routes, &labels),
              TOVI_OK);
    return r;
}

TEST(NeighbourhoodHit, HandWorkedOnALine) {
    // Five items on a line, 0 1 2 3 4 in X, classes a a b b (none): the
    // embedding swaps items 1 and 3. Item 0's nearest in X are 1, 2, 3: hits
    // 1, 1, 1; in Y 3, 2, 1: hits 0, 0, 1. Item 4 has no label: no hits of
    // its own, and as a neighbour never a hit.
    Data d{"line", 5, 1, 1, 1, {0, 1, 2, 3, 4}, {0, 3, 2, 1, 4}, {0, 0, 1, 1, none}};
    const Result r = call(d, 3, {1, 3});
    // Equal distances put the lower item first. By hand, K = 1, 2, 3:
    //   X: item 0 {1}{1,2}{1,2,3} -> 1 1 1; item 1 {0}{0,2}{0,2,3} -> 1 1 1;
    //      item 2 {1}{1,3}{1,3,0} -> 0 1 1; item 3 {2}{2,4}{2,4,1} -> 1 1 1.
    //   Y (0 3 2 1 4): item 0 {3}{3,2}{3,2,1} -> 0 0 1; item 1 (at 3) {2}{2,4}{2,4,3}
    //      -> 0 0 0; item 2 (at 2) {1}{1,3}{1,3,0} -> 0 1 1; item 3 (at 1)
    //      {0}{0,2}{0,2,1} -> 0 1 1.
    EXPECT_EQ(r.hits, (Counts{0 + 0 + 0 + 0, 0 + 0 + 1 + 1, 1 + 0 + 1 + 1, 3, 4, 4}));
    // Four of the five items are labelled, so each count is divided by 4K: the embedding's 0, 2, 3
    // over 4, 8, 12, then the reference's 3, 4, 4 over the same.
    std::vector<double> curves(6);
    ASSERT_EQ(tovi_hit_curves(4, 3, r.hits.data(), curves.data()), TOVI_OK);
    EXPECT_EQ(curves, (std::vector<double>{0.0, 2.0 / 8, 3.0 / 12, 3.0 / 4, 4.0 / 8, 4.0 / 12}));
    // Per item at k = 3 in the embedding: 1/3, 0, 1/3, 1/3, NaN.
    const double third = 1.0 / 3;
    const std::vector<double> at3 = {third, 0.0, third, third};
    // Column 1 is the second size, k = 3, in the embedding, and a column is 5 rows long.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.hit_per_item[i + 1 * 5], at3[i]) << i;
    // Two sizes on two sides make four columns, and the unlabelled item has NaN in each.
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isnan(r.hit_per_item[4 + c * 5])) << c;
}

// make_data matches these names as strings. "distinct" and "four classes" match no branch and take
// the defaults, so a misspelt name would silently test those instead.
const char *const kinds[] = {"distinct", "grid", "duplicates", "missing"};
const char *const label_patterns[] = {"four classes", "some missing", "one class", "large codes"};

TEST(NeighbourhoodHit, MatchesTheReferenceOnGeneratedData) {
    for (const char *kind : kinds)
        for (const char *labels : label_patterns)
            for (int n : {3, 4, 5, 9, 30, 71}) {
                const Data d = make_data(kind, labels, n, 500 + n);
                SCOPED_TRACE(d.what);
                // Item j's ranks start at j * n in both arrays.
                std::vector<int> xranks(static_cast<std::size_t>(n) * n), yranks(xranks.size());
                oracle::literal_ranks(d.x.data(), d.y.data(), n, d.xdim, d.ydim, TOVI_SQEUCLIDEAN, d.complete,
                                      xranks.data(), yranks.data());
                const reference::Hits ref = reference::neighbourhood_hits(n, d.codes, xranks.data(), yranks.data());
                ASSERT_EQ(tovi_labelled_items(n, d.codes.data()), ref.labelled);
                // The largest K in these tests is n - 2, one less than the number of other items.
                const int max_k = n - 2;
                // The sizes are out of order on purpose of coverage, and for n = 4 they are 2, 1,
                // 2, so a size may also repeat. Each must still fill its own column. For n = 3
                // only size 1 lies within max_k.
                const std::vector<int> ks = n > 3 ? std::vector<int>{max_k, 1, (n + 1) / 2} : std::vector<int>{1};
                const Result r = call(d, max_k, ks);
                EXPECT_EQ(Counts(r.hits.begin(), r.hits.begin() + max_k), ref.embedding);
                EXPECT_EQ(Counts(r.hits.begin() + max_k, r.hits.end()), ref.reference);
                const std::size_t nk = ks.size();
                for (int j = 0; j < n; ++j)
                    for (std::size_t q = 0; q < nk; ++q) {
                        // The embedding's columns come first, so the reference's column for size q
                        // is nk columns further on.
                        const double y = r.hit_per_item[j + q * n], x = r.hit_per_item[j + (nk + q) * n];
                        // An item without a label has no hit of its own, which is NaN and not 0.
                        if (d.codes[j] < 0) {
                            EXPECT_TRUE(std::isnan(x) && std::isnan(y)) << j;
                            continue;
                        }
                        const int k = ks[q];
                        EXPECT_EQ(y, reference::item_hit(n, j, k, d.codes, &yranks[j * n])) << j << " " << k;
                        EXPECT_EQ(x, reference::item_hit(n, j, k, d.codes, &xranks[j * n])) << j << " " << k;
                    }
                std::vector<double> curves(2 * static_cast<std::size_t>(max_k));
                ASSERT_EQ(tovi_hit_curves(ref.labelled, max_k, r.hits.data(), curves.data()), TOVI_OK);
                for (int k = 1; k <= max_k; ++k) {
                    // The divisor is the number of labelled items times K, formed here in double
                    // just as the expected quotient needs it for an exact comparison.
                    const double lk = static_cast<double>(ref.labelled) * k;
                    EXPECT_EQ(curves[k - 1], static_cast<double>(ref.embedding[k - 1]) / lk) << k;
                    EXPECT_EQ(curves[max_k + k - 1], static_cast<double>(ref.reference[k - 1]) / lk) << k;
                    // When all items share a class, each labelled item scores K hits, so the count
                    // equals the divisor and the quotient is exactly 1.
                    if (std::string(labels) == "one class") {
                        EXPECT_EQ(curves[k - 1], 1.0) << "every neighbour shares the one class";
                    }
                }
            }
}

// Asking for labels adds outputs but must not disturb the quality sums or per-item values. The
// plain call here also uses two threads against one, so the bits have to agree across that
// difference as well.
TEST(NeighbourhoodHit, LeavesTheQualityBitsAsTheyAre) {
    const Data d = make_data("grid", "some missing", 120, 3);
    const std::vector<int> ks = {2, 60};
    const Result r = call(d, 118, ks);
    Counts sums(TOVI_QUALITY_SUMS * 118, 0);
    std::vector<double> per_item(r.per_item.size());
    const tovi_request q = request_for(d, 2);
    ASSERT_EQ(tovi_quality(&q, 118, ks.data(), 2, sums.data(), per_item.data()), TOVI_OK);
    EXPECT_EQ(sums, r.sums);
    for (std::size_t i = 0; i < per_item.size(); ++i) ASSERT_TRUE(same_bits(per_item[i], r.per_item[i])) << i;
    // NULL labels: tovi_quality itself.
    Counts again(TOVI_QUALITY_SUMS * 118, 0);
    // sums is already known to match the labelled call, so it serves as the expected value for the
    // call with null labels.
    ASSERT_EQ(tovi_quality_labelled(&q, 118, ks.data(), 2, again.data(), per_item.data(), nullptr), TOVI_OK);
    EXPECT_EQ(again, sums);
}

TEST(NeighbourhoodHit, EverySplitThreadCountAndRouteGivesTheSameBits) {
    for (const char *kind : {"grid", "duplicates", "missing"}) {
        const int n = 257;
        const Data d = make_data(kind, "some missing", n, 17);
        SCOPED_TRACE(d.what);
        // The sizes run from a small window through about half the items to n - 2 = 255, the
        // largest K counted.
        const std::vector<int> ks = {3, 128, 255};
        const int max_k = n - 2;
        const Result whole = call(d, max_k, ks);
        for (int threads : {2, 3, 5, 8, 15}) {
            const Result r = call(d, max_k, ks, threads);
            EXPECT_EQ(r.hits, whole.hits) << threads;
            for (std::size_t i = 0; i < r.hit_per_item.size(); ++i)
                ASSERT_TRUE(same_bits(r.hit_per_item[i], whole.hit_per_item[i])) << threads << " " << i;
        }
        // Pieces out of order add up to the whole; each row is its item's.
        std::vector<int> order(n);
        // 257 is prime, so stepping by 101 visits each item exactly once and the pieces below
        // cover all of them without overlap.
        for (int r = 0; r < n; ++r) order[r] = (r * 101) % n;
        Counts hits(2 * static_cast<std::size_t>(max_k), 0);
        // The pieces hold 1, 99, 100 and 57 items, so a single-item list is covered too.
        for (auto [first, last] : {std::pair{0, 1}, {1, 100}, {100, 200}, {200, n}}) {
            const int nrow = last - first;
            const Result r = call(d, max_k, ks, 3, order.data() + first, nrow);
            // The counts are integer sums over items, so adding the pieces in any order gives the
            // whole exactly.
            for (std::size_t c = 0; c < hits.size(); ++c) hits[c] += r.hits[c];
            // Row row of a piece belongs to item order[first + row]. The piece's columns are nrow
            // long and the whole's are n long, hence the two strides.
            for (int row = 0; row < nrow; ++row)
                for (std::size_t col = 0; col < 2 * ks.size(); ++col)
                    ASSERT_TRUE(same_bits(r.hit_per_item[row + col * nrow],
                                          whole.hit_per_item[order[first + row] + col * n]))
                        << first << " " << row << " " << col;
        }
        EXPECT_EQ(hits, whole.hits);
    }
    // Small windows: served from the window items or ranked in full alike.
    for (const char *kind : kinds) {
        const Data d = make_data(kind, "some missing", 200, 41);
        SCOPED_TRACE(d.what);
        for (int max_k : {1, 4}) {
            // The second size exceeds max_k, 3 against 1 and 6 against 4, so the window has to
            // reach beyond what the counts alone need.
            const std::vector<int> ks = {1, max_k + 2};
            // The full ranking is the yardstick; forcing the window route must reproduce its
            // counts and bits.
            const Result full = call(d, max_k, ks, 1, nullptr, 0, tovi::WindowRoute::never);
            const Result taken = call(d, max_k, ks, 1, nullptr, 0, tovi::WindowRoute::always);
            EXPECT_EQ(taken.hits, full.hits) << max_k;
            for (std::size_t i = 0; i < full.hit_per_item.size(); ++i)
                ASSERT_TRUE(same_bits(taken.hit_per_item[i], full.hit_per_item[i])) << max_k << " " << i;
        }
    }
}

TEST(NeighbourhoodHit, RefusesWhatItCannotServeAndLeavesTheCounts) {
    const Data d = make_data("distinct", "four classes", 10, 5);
    std::vector<int> bad = d.codes;
    // -2 is neither a class nor the missing code.
    bad[4] = -2;
    const int ks[] = {2};
    const tovi_request q = request_for(d);
    // The fill of 42 shows whether a refused call wrote anything. K runs to 8, which is n - 2 for
    // ten items.
    Counts sums(TOVI_QUALITY_SUMS * 8, 42), hits(2 * 8, 42);
    // One size needs 10 rows by 2 sides, which is 20 hit entries.
    std::vector<double> per_item(10 * TOVI_QUALITY_PER_ITEM), hit_per_item(20);
    struct Case {
        const char *what;
        tovi_class_labels labels;
        int nk;
    };
    const Case cases[] = {
        {"a code below the missing code", {bad.data(), hits.data(), hit_per_item.data()}, 1},
        {"no codes", {nullptr, hits.data(), hit_per_item.data()}, 1},
        {"no counts", {d.codes.data(), nullptr, hit_per_item.data()}, 1},
        {"sizes without per-item columns", {d.codes.data(), hits.data(), nullptr}, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tovi_quality_labelled(&q, 8, ks, c.nk, sums.data(), per_item.data(), &c.labels), TOVI_INVALID)
            << c.what;
        EXPECT_EQ(sums, Counts(TOVI_QUALITY_SUMS * 8, 42)) << c.what;
        EXPECT_EQ(hits, Counts(2 * 8, 42)) << c.what;
    }
    // The per-item hits may be null once no sizes are asked for. This call succeeds and may
    // overwrite the counts, so it comes after the checks that they still hold 42.
    const tovi_class_labels no_sizes{d.codes.data(), hits.data(), nullptr};
    EXPECT_EQ(tovi_quality_labelled(&q, 8, nullptr, 0, sums.data(), nullptr, &no_sizes), TOVI_OK);

    // -1 reports bad input, so it cannot be confused with a count. Null codes are accepted only
    // when there are no items to read.
    EXPECT_EQ(tovi_labelled_items(10, bad.data()), -1);
    EXPECT_EQ(tovi_labelled_items(0, nullptr), 0);
    EXPECT_EQ(tovi_labelled_items(3, nullptr), -1);
    const int some[] = {none, 0, none, 5};
    EXPECT_EQ(tovi_labelled_items(4, some), 2);
    // The curves start at 9 so that the last check can see that none of the three refusals wrote
    // to them: no labelled items, which would divide by zero, no K, and no counts.
    std::vector<double> curves(2, 9.0);
    const long long counts[] = {1, 2};
    EXPECT_EQ(tovi_hit_curves(0, 1, counts, curves.data()), TOVI_INVALID);
    EXPECT_EQ(tovi_hit_curves(2, 0, counts, curves.data()), TOVI_INVALID);
    EXPECT_EQ(tovi_hit_curves(2, 1, nullptr, curves.data()), TOVI_INVALID);
    EXPECT_EQ(curves, (std::vector<double>{9.0, 9.0}));
}

// The case that every host's tests read (tests/cases/grid_ties.*): tied
// coordinates, three classes and three items without a label. Its counts
// are the reference's.
std::vector<std::vector<std::string>> read_rows(const std::string &path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::vector<std::string>> rows;
    // Fields are split at every comma, with no handling of quotes, so the case files must keep to
    // plain values.
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

TEST(NeighbourhoodHit, TheCaseOfEveryHostHoldsTheReferencesCounts) {
    const std::string dir = TOVI_CASES_DIR;
    // The sizes start at 0 and are filled in from the files; the data count as complete.
    Data d{"grid_ties", 0, 0, 0, 1, {}, {}, {}};
    std::vector<std::vector<double>> side[2];
    for (int s = 0; s < 2; ++s)
        for (const auto &row : read_rows(dir + (s == 0 ? "/grid_ties.x.csv" : "/grid_ties.y.csv"))) {
            side[s].emplace_back();
            for (const std::string &f : row) side[s].back().push_back(std::stod(f));
        }
    // The x file has no header, so its number of rows is n. The y file must have a row for each of
    // the same items.
    d.n = static_cast<int>(side[0].size());
    d.xdim = static_cast<int>(side[0][0].size());
    d.ydim = static_cast<int>(side[1][0].size());
    // The files hold an item per row, while Data stores by column, so the coordinate is the outer
    // loop.
    for (int c = 0; c < d.xdim; ++c)
        for (int i = 0; i < d.n; ++i) d.x.push_back(side[0][i][c]);
    for (int c = 0; c < d.ydim; ++c)
        for (int i = 0; i < d.n; ++i) d.y.push_back(side[1][i][c]);
    std::vector<std::string> classes;
    for (const auto &row : read_rows(dir + "/grid_ties.labels.csv")) {
        if (row[0] == "NA") {
            d.codes.push_back(none);
            continue;
        }
        // Classes are numbered in order of first appearance. For a new class, at is the end, whose
        // offset is the index the name is about to get. The code must be taken before push_back,
        // which can invalidate at.
        const auto at = std::find(classes.begin(), classes.end(), row[0]);
        d.codes.push_back(static_cast<int>(at - classes.begin()));
        if (at == classes.end()) classes.push_back(row[0]);
    }
    ASSERT_EQ(static_cast<int>(d.codes.size()), d.n);
    const auto expected = read_rows(dir + "/grid_ties.hits.csv");
    ASSERT_EQ(static_cast<int>(expected.size()), d.n - 1);  // a header and K = 1 .. n - 2
    std::vector<int> xranks(static_cast<std::size_t>(d.n) * d.n), yranks(xranks.size());
    oracle::literal_ranks(d.x.data(), d.y.data(), d.n, d.xdim, d.ydim, TOVI_SQEUCLIDEAN, 1, xranks.data(),
                          yranks.data());
    const reference::Hits ref = reference::neighbourhood_hits(d.n, d.codes, xranks.data(), yranks.data());
    // No sizes are asked for, so the per-item outputs are empty and only the counts matter.
    const Result r = call(d, d.n - 2, {});
    // The header is row 0, so row k holds the counts for K = k: the embedding's in column 1 and
    // the reference's in column 2.
    for (int k = 1; k <= d.n - 2; ++k) {
        EXPECT_EQ(std::stoll(expected[k][1]), ref.embedding[k - 1]) << k;
        EXPECT_EQ(std::stoll(expected[k][2]), ref.reference[k - 1]) << k;
        EXPECT_EQ(r.hits[k - 1], ref.embedding[k - 1]) << k;
    }
}

}  // namespace
