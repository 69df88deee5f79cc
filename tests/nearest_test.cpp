// Each item's nearest lists against their definition: a hand-worked call,
// the plain reference on generated data (ties, duplicate items, NaN and
// missing values, coordinates in every metric and matrices in every layout,
// n = 2 upward), the same bits for every route, thread count and item list,
// and lists that hold exactly the neighbourhoods the quality measures count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "entry/requests.h"
#include "reference/literal_qtovi.h"
#include "reference/nearest_reference.h"
#include "reference/quality_reference.h"
#include "reference/representation_reference.h"
#include "tovi_ext.h"

namespace {

using Lists = std::vector<int>;

struct Data {
    std::string what;
    int n, complete;
    reference::Side x, y;
};

tovi_representation as_request(const reference::Side &s) { return {s.values.data(), s.layout, s.dim, s.metric}; }

tovi_request request_for(const Data &d, int threads = 1, const int *items = nullptr, int nlisted = 0) {
    tovi_request q{};
    q.nitem = d.n;
    q.x = as_request(d.x);
    q.y = as_request(d.y);
    q.complete = d.complete;
    q.items = items;
    q.nlisted = nlisted;
    q.threads = threads;
    return q;
}

// Values of one kind: distinct (normal), grid (0, 1, 2: ties everywhere),
// nan (normal with a few NaN).
void fill(std::vector<double> &v, const std::string &kind, std::mt19937_64 &rng) {
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> small(0, 2);
    std::bernoulli_distribution gap(0.1);
    for (double &e : v) {
        e = kind == "grid" ? small(rng) : normal(rng);
        if (kind == "nan" && gap(rng)) e = std::numeric_limits<double>::quiet_NaN();
    }
}

// Coordinates in one metric: kinds as fill's, and duplicates (items copied
// onto others) and missing (coordinates marked missing, complete 0).
Data coordinates(const std::string &kind, int metric, int n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Data d{kind + " metric " + std::to_string(metric) + " n=" + std::to_string(n), n, 1,
           {TOVI_COORDINATES, 4, metric, {}}, {TOVI_COORDINATES, 2, metric, {}}};
    d.x.values.resize(static_cast<std::size_t>(n) * 4);
    d.y.values.resize(static_cast<std::size_t>(n) * 2);
    fill(d.x.values, kind == "duplicates" || kind == "missing" ? "distinct" : kind, rng);
    fill(d.y.values, kind == "grid" ? "grid" : "distinct", rng);
    if (kind == "duplicates")
        for (int i = 1; i < n; i += 3)
            for (int c = 0; c < 4; ++c) d.x.values[i + c * n] = d.x.values[i - 1 + c * n];
    if (kind == "missing") {
        d.complete = 0;
        std::bernoulli_distribution gap(0.15);
        for (double &v : d.x.values)
            if (gap(rng)) v = TOVI_MISSING_CODE;
    }
    return d;
}

// A matrix of dissimilarities in one layout as the reference, against
// coordinates as the embedding.
Data matrix(const std::string &kind, int layout, int n, std::uint64_t seed) {
    Data d = coordinates("distinct", TOVI_EUCLIDEAN, n, seed);
    d.what = kind + " layout " + std::to_string(layout) + " n=" + std::to_string(n);
    std::mt19937_64 rng(seed + 1);
    d.x = {layout, 0, 0, {}};
    d.x.values.resize(layout == TOVI_CONDENSED ? static_cast<std::size_t>(n) * (n - 1) / 2
                                               : static_cast<std::size_t>(n) * n);
    fill(d.x.values, kind, rng);
    return d;
}

// Item j's rank vector in side s, as the literal ranking makes it.
std::vector<int> literal_ranks(const reference::Side &s, int n, int complete) {
    std::vector<double> rows = reference::dissimilarity_rows(s, n, complete);
    std::vector<int> ranks(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j) {
        int *rank = oracle::rank_values(n, rows.data() + static_cast<std::size_t>(j) * n);
        std::copy(rank, rank + n, ranks.begin() + static_cast<std::ptrdiff_t>(j) * n);
        std::free(rank);
    }
    return ranks;
}

struct Result {
    Lists x, y;
};

Result call(const Data &d, int k, int threads = 1, const int *items = nullptr, int nlisted = 0,
            tovi::WindowRoute route = tovi::WindowRoute::automatic) {
    const std::size_t nrow = items != nullptr ? static_cast<std::size_t>(nlisted) : static_cast<std::size_t>(d.n);
    Result r{Lists(nrow * k, -7), Lists(nrow * k, -7)};
    const tovi_request q = request_for(d, threads, items, nlisted);
    const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, route};
    EXPECT_EQ(tovi::nearest_request(&q, k, r.x.data(), r.y.data(), routes), TOVI_OK);
    return r;
}

Lists row(const Lists &lists, int r, int k) { return Lists(lists.begin() + r * k, lists.begin() + (r + 1) * k); }

TEST(Nearest, HandWorkedOnALine) {
    // Five items on a line, 0 1 2 3 4; the embedding swaps items 1 and 3.
    // Equal distances put the lower item first: item 2's nearest in X are
    // 1, 3, 0, 4.
    Data d{"line", 5, 1, {TOVI_COORDINATES, 1, TOVI_EUCLIDEAN, {0, 1, 2, 3, 4}},
           {TOVI_COORDINATES, 1, TOVI_EUCLIDEAN, {0, 3, 2, 1, 4}}};
    const Result r = call(d, 3);
    EXPECT_EQ(r.x, (Lists{1, 2, 3, 0, 2, 3, 1, 3, 0, 2, 4, 1, 3, 2, 1}));
    EXPECT_EQ(r.y, (Lists{3, 2, 1, 2, 4, 3, 1, 3, 0, 0, 2, 1, 1, 2, 3}));
}

TEST(Nearest, MatchesTheReferenceOnGeneratedData) {
    std::vector<Data> cases;
    for (int n : {2, 3, 4, 5, 12, 37}) {
        for (const char *kind : {"distinct", "grid", "duplicates", "missing", "nan"})
            cases.push_back(coordinates(kind, TOVI_EUCLIDEAN, n, 100 + n));
        for (int metric = TOVI_SQEUCLIDEAN; metric <= TOVI_CHEBYSHEV; ++metric)
            for (const char *kind : {"distinct", "grid"}) cases.push_back(coordinates(kind, metric, n, 200 + n));
        for (int layout : {TOVI_SQUARE, TOVI_CONDENSED, TOVI_SQUARE_BY_ROWS})
            for (const char *kind : {"distinct", "grid", "nan"}) cases.push_back(matrix(kind, layout, n, 300 + n));
    }
    for (const Data &d : cases) {
        SCOPED_TRACE(d.what);
        const int n = d.n;
        const std::vector<int> xranks = literal_ranks(d.x, n, d.complete), yranks = literal_ranks(d.y, n, d.complete);
        for (int k : {1, std::max(1, n / 2), n - 1}) {
            const Result r = call(d, k, 2);
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(row(r.x, j, k), reference::nearest(n, j, k, &xranks[static_cast<std::size_t>(j) * n]))
                    << "x, item " << j << " k " << k;
                ASSERT_EQ(row(r.y, j, k), reference::nearest(n, j, k, &yranks[static_cast<std::size_t>(j) * n]))
                    << "y, item " << j << " k " << k;
            }
        }
    }
}

// Every route to the ranks (the full ranking, selection wherever the
// windows fit, the automatic choice), any thread count and any item list
// out of order give every item the lists of one call for all items.
TEST(Nearest, EveryRouteThreadCountAndItemListGivesTheSameLists) {
    for (const char *kind : {"distinct", "grid", "duplicates", "missing"})
        for (int n : {12, 301}) {
            const Data d = coordinates(kind, TOVI_EUCLIDEAN, n, 7 + n);
            SCOPED_TRACE(d.what);
            for (int k : {1, 3, 10, n - 1}) {
                const Result whole = call(d, k, 1, nullptr, 0, tovi::WindowRoute::never);
                for (tovi::WindowRoute route : {tovi::WindowRoute::always, tovi::WindowRoute::automatic})
                    for (int threads : {1, 3, 8}) {
                        const Result r = call(d, k, threads, nullptr, 0, route);
                        ASSERT_EQ(r.x, whole.x) << k << " " << threads;
                        ASSERT_EQ(r.y, whole.y) << k << " " << threads;
                    }
                std::vector<int> order(static_cast<std::size_t>(n));
                for (int r = 0; r < n; ++r) order[r] = (r * 5) % n == 0 && r > 0 ? r : (r * 7) % n;
                std::sort(order.begin(), order.end());
                order.erase(std::unique(order.begin(), order.end()), order.end());
                std::reverse(order.begin(), order.end());
                const int nrow = static_cast<int>(order.size()) / 2;
                const Result part = call(d, k, 3, order.data(), nrow);
                for (int r = 0; r < nrow; ++r) {
                    ASSERT_EQ(row(part.x, r, k), row(whole.x, order[r], k)) << k << " row " << r;
                    ASSERT_EQ(row(part.y, r, k), row(whole.y, order[r], k)) << k << " row " << r;
                }
            }
        }
}

// The lists are the neighbourhoods that the quality measures count: the
// list of every item at k = n - 1 orders all the others, so it gives each
// item's places, from which t, c and o at every K are summed as their
// definitions read; they must be tovi_quality's integers. A shorter list is
// the start of the longest.
TEST(Nearest, ListsHoldTheNeighbourhoodsOfTheQualityMeasures) {
    std::vector<Data> cases;
    for (const char *kind : {"grid", "duplicates", "missing", "nan"}) cases.push_back(coordinates(kind, TOVI_EUCLIDEAN, 60, 9));
    cases.push_back(coordinates("grid", TOVI_CORRELATION, 41, 5));
    cases.push_back(coordinates("grid", TOVI_MANHATTAN, 41, 5));
    cases.push_back(matrix("grid", TOVI_SQUARE, 50, 3));
    cases.push_back(matrix("grid", TOVI_CONDENSED, 3, 3));
    for (const Data &d : cases) {
        SCOPED_TRACE(d.what);
        const int n = d.n, max_k = n - 2;
        const Result all = call(d, n - 1, 4);
        std::vector<long long> sums(TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k), 0);
        const tovi_request q = request_for(d, 3);
        ASSERT_EQ(tovi_quality(&q, max_k, nullptr, 0, sums.data(), nullptr), TOVI_OK);
        std::vector<long long> t(max_k, 0), c(max_k, 0), o(max_k, 0);
        for (int j = 0; j < n; ++j) {
            std::vector<int> xplace(n, 0), yplace(n, 0);
            for (int p = 1; p <= n - 1; ++p) {
                xplace[all.x[static_cast<std::size_t>(j) * (n - 1) + p - 1]] = p;
                yplace[all.y[static_cast<std::size_t>(j) * (n - 1) + p - 1]] = p;
            }
            for (int k = 1; k <= max_k; ++k)
                for (int m = 0; m < n; ++m) {
                    if (m == j) continue;
                    const bool in_x = xplace[m] <= k, in_y = yplace[m] <= k;
                    if (in_y && !in_x) t[k - 1] += xplace[m] - k;
                    if (in_x && !in_y) c[k - 1] += yplace[m] - k;
                    if (in_x && in_y) ++o[k - 1];
                }
        }
        EXPECT_EQ(t, std::vector<long long>(sums.begin(), sums.begin() + max_k));
        EXPECT_EQ(c, std::vector<long long>(sums.begin() + max_k, sums.begin() + 2 * max_k));
        EXPECT_EQ(o, std::vector<long long>(sums.begin() + 2 * max_k, sums.begin() + 3 * max_k));
        for (int k : {1, max_k / 2 + 1, max_k}) {
            const Result r = call(d, k, 2);
            for (int j = 0; j < n; ++j) {
                const Lists longest = row(all.x, j, n - 1), ylongest = row(all.y, j, n - 1);
                ASSERT_EQ(row(r.x, j, k), Lists(longest.begin(), longest.begin() + k)) << j << " " << k;
                ASSERT_EQ(row(r.y, j, k), Lists(ylongest.begin(), ylongest.begin() + k)) << j << " " << k;
            }
        }
    }
}

TEST(Nearest, RefusesWhatItCannotServeAndWritesNothing) {
    const Data d = coordinates("distinct", TOVI_EUCLIDEAN, 10, 5);
    const int twice[] = {1, 1}, outside[] = {10};
    struct Case {
        const char *what;
        tovi_request q;
        int k;
    };
    auto with = [&](auto change) {
        tovi_request q = request_for(d);
        change(q);
        return q;
    };
    const Case cases[] = {
        {"k 0", request_for(d), 0},
        {"k n", request_for(d), 10},
        {"one item", with([](tovi_request &q) { q.nitem = 1; }), 1},
        {"no threads", with([](tovi_request &q) { q.threads = 0; }), 2},
        {"an item twice", with([&](tovi_request &q) { q.items = twice, q.nlisted = 2; }), 2},
        {"an item outside", with([&](tovi_request &q) { q.items = outside, q.nlisted = 1; }), 2},
        {"an unknown metric", with([](tovi_request &q) { q.y.metric = 8; }), 2},
        {"an unknown layout", with([](tovi_request &q) { q.x.layout = 9; }), 2},
        {"no values", with([](tovi_request &q) { q.x.values = nullptr; }), 2},
    };
    for (const Case &c : cases) {
        Lists x(100, 42), y(100, 42);
        EXPECT_EQ(tovi_nearest(&c.q, c.k, x.data(), y.data()), TOVI_INVALID) << c.what;
        EXPECT_EQ(x, Lists(100, 42)) << c.what;
        EXPECT_EQ(y, Lists(100, 42)) << c.what;
    }
    EXPECT_EQ(tovi_nearest(nullptr, 2, nullptr, nullptr), TOVI_INVALID);
    // One side only, and neither: the other is not written.
    const tovi_request q = request_for(d, 2);
    Lists x(20, 42);
    ASSERT_EQ(tovi_nearest(&q, 2, x.data(), nullptr), TOVI_OK);
    EXPECT_EQ(x, call(d, 2).x);
    EXPECT_EQ(tovi_nearest(&q, 2, nullptr, nullptr), TOVI_OK);
}

TEST(Nearest, CancelledBeforeTheStartGivesNoListsAndCountsDone) {
    const Data d = coordinates("distinct", TOVI_EUCLIDEAN, 200, 9);
    volatile int cancel = 1;
    long long done = -5;
    tovi_request q = request_for(d, 3);
    q.cancel = &cancel;
    q.done = &done;
    Lists x(200 * 4, 42), y(200 * 4, 42);
    EXPECT_EQ(tovi_nearest(&q, 4, x.data(), y.data()), TOVI_CANCELLED);
    EXPECT_EQ(x, Lists(200 * 4, -1));
    EXPECT_EQ(y, Lists(200 * 4, -1));
    EXPECT_EQ(done, 0);
    cancel = 0;
    EXPECT_EQ(tovi_nearest(&q, 4, x.data(), y.data()), TOVI_OK);
    EXPECT_EQ(done, 200);
    EXPECT_EQ(x, call(d, 4).x);
}

}  // namespace
