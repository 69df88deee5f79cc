// Tiles of current items against blocks of the other items (the selection by
// blocks, ranking/block_selection.h) where their edges fall awkwardly: a
// number of items that is no multiple of a tile or of a lane block, lists
// whose last tile holds one item, the first and last items alone, blocks of
// one lane block and of a length no power of two, missing coordinates at
// the rows' ends. Every metric, the score's and the quality measures'
// workers, on every instruction set: each item gets the bits of its whole
// rows ranked in full (which the oracle tests pin to the literal
// implementation), and qtovi's metrics the literal implementation's too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dissimilarity/metrics.h"
#include "entry/requests.h"
#include "ranking/block_selection.h"
#include "ranking/item_worker.h"
#include "reference/literal_qtovi.h"
#include "support/random_case.h"
#include "support/routes.h"
#include "tovi.h"
#include "tovi_ext.h"

namespace {

using testing_support::same_bits;

struct Data {
    int n, xdim, ydim;
    bool missing;
    std::vector<double> x, y;
};

// Normal coordinates; with missing set, coordinates missing in the first
// and last items and in those at the tiles' edges.
Data make_data(int n, int xdim, int ydim, bool missing, std::uint64_t seed) {
    Data d{n, xdim, ydim, missing, {}, {}};
    std::mt19937_64 g(seed);
    std::normal_distribution<double> normal(0, 1);
    d.x.resize(static_cast<std::size_t>(n) * xdim);
    d.y.resize(static_cast<std::size_t>(n) * ydim);
    for (double &v : d.x) v = normal(g);
    for (double &v : d.y) v = normal(g);
    if (missing) {
        const auto n_ = static_cast<std::size_t>(n);
        for (int i : {0, n - 1, tovi::items_per_tile - 1, tovi::items_per_tile}) {
            if (i >= n) continue;
            const auto at = static_cast<std::size_t>(i);
            d.x[at + (at % static_cast<std::size_t>(xdim)) * n_] = TOVI_MISSING_CODE;
            d.y[at + (at % static_cast<std::size_t>(ydim)) * n_] = TOVI_MISSING_CODE;
        }
    }
    return d;
}

tovi_request request_for(const Data &d, int metric, int threads, const std::vector<int> *items) {
    tovi_request q{};
    q.nitem = d.n;
    q.x = {d.x.data(), TOVI_COORDINATES, d.xdim, metric};
    q.y = {d.y.data(), TOVI_COORDINATES, d.ydim, metric};
    q.complete = d.missing ? 0 : 1;
    q.threads = threads;
    if (items) {
        q.items = items->data();
        q.nlisted = static_cast<int>(items->size());
    }
    return q;
}

// The lists: every item (its last tile short), the first and the last items
// alone (tiles of one item), and one tile and one item more, out of order.
std::vector<std::vector<int>> lists_for(int n) {
    std::vector<std::vector<int>> lists(4);
    for (int i = 0; i < n; ++i) lists[0].push_back(i);
    lists[1] = {0};
    lists[2] = {n - 1};
    for (int i = 0; i <= tovi::items_per_tile && i < n; ++i) lists[3].push_back((i * 11 + n - 1) % n);
    return lists;
}

tovi::Routes by_blocks(tovi::Isa isa, std::size_t block) {
    return tovi::Routes{isa, tovi::RankRoute::automatic, tovi::WindowRoute::always, block};
}

const tovi::Routes whole_rows{tovi::Isa::baseline, tovi::RankRoute::automatic, tovi::WindowRoute::never};

struct Shape {
    int n, xdim, ydim;
};

// 129: two tiles and one item; 203: no multiple of a lane block; 6 and 3
// coordinates: the lane kernels' tiles and their few-coordinate rows.
const Shape shapes[] = {{129, 6, 2}, {203, 3, 2}, {70, 9, 1}};
const std::size_t blocks[] = {8, 40, tovi::block_entries};

TEST(Tiles, ScoresMatchWholeRowsWhereverTilesAndBlocksEnd) {
    const std::vector<double> frac = {0.02, 0.05};
    std::uint64_t seed = 100;
    for (const Shape &s : shapes)
        for (bool missing : {false, true})
            for (const tovi::Metric &metric : tovi::metric_table) {
                if (missing && !metric.hosts_take_missing) continue;
                const Data d = make_data(s.n, s.xdim, s.ydim, missing, ++seed);
                for (const std::vector<int> &items : lists_for(s.n)) {
                    const std::size_t cells = items.size() * frac.size();
                    std::vector<double> expected(cells);
                    const tovi_request whole = request_for(d, metric.code, 1, &items);
                    ASSERT_EQ(tovi::score_request(&whole, frac.data(), 2, 3, expected.data(), whole_rows), TOVI_OK);
                    for (tovi::Isa isa : testing_support::available_isas())
                        for (std::size_t block : blocks)
                            for (int threads : {1, 3}) {
                                const std::string what = std::string(metric.name) + (missing ? ", missing" : "") +
                                                         ", n " + std::to_string(s.n) + ", " +
                                                         std::to_string(items.size()) + " items, " +
                                                         tovi::isa_name(isa) + ", blocks of " + std::to_string(block) +
                                                         ", threads " + std::to_string(threads);
                                std::vector<double> actual(cells);
                                const tovi_request q = request_for(d, metric.code, threads, &items);
                                ASSERT_EQ(tovi::score_request(&q, frac.data(), 2, 3, actual.data(), by_blocks(isa, block)),
                                          TOVI_OK)
                                    << what;
                                ASSERT_EQ(testing_support::first_difference(expected, actual), -1) << what;
                            }
                }
            }
}

// qtovi's call (one thread, the whole list in tiles) against the literal
// implementation, for its metrics.
TEST(Tiles, QtoviCallsMatchTheLiteralImplementation) {
    std::uint64_t seed = 300;
    for (const Shape &s : shapes)
        for (bool missing : {false, true})
            for (int metric : {1, 2}) {
                const Data d = make_data(s.n, s.xdim, s.ydim, missing, ++seed);
                testing_support::Case c;
                c.nitem = s.n;
                c.xdim = s.xdim;
                c.ydim = s.ydim;
                c.metric = metric;
                c.nbhd = 3;
                c.complete = missing ? 0 : 1;
                c.x = d.x;
                c.y = d.y;
                c.frac = {0.01, 0.04};
                c.nfrac = 2;
                c.score.assign(static_cast<std::size_t>(s.n) * 2, 0.0);
                const std::vector<double> expected = testing_support::run(oracle::literal_qtovi, c);
                for (tovi::Isa isa : testing_support::available_isas())
                    for (std::size_t block : blocks)
                        ASSERT_EQ(testing_support::first_difference(expected, testing_support::run(by_blocks(isa, block), c)),
                                  -1)
                            << "metric " << metric << (missing ? ", missing" : "") << ", n " << s.n << ", "
                            << tovi::isa_name(isa) << ", blocks of " << block;
            }
}

// The quality measures' sums and per-item values by tiles against whole rows
// ranked in full.
TEST(Tiles, QualityMatchesWholeRowsWhereverTilesAndBlocksEnd) {
    const std::vector<int> ks = {1, 3};
    const int max_k = 3;
    std::uint64_t seed = 500;
    for (const Shape &s : shapes)
        for (bool missing : {false, true})
            for (const tovi::Metric &metric : tovi::metric_table) {
                if (missing && !metric.hosts_take_missing) continue;
                const Data d = make_data(s.n, s.xdim, s.ydim, missing, ++seed);
                for (const std::vector<int> &items : lists_for(s.n)) {
                    const std::size_t cells = items.size() * TOVI_QUALITY_PER_ITEM * ks.size();
                    std::vector<long long> expected_sums(TOVI_QUALITY_SUMS * max_k, 0);
                    std::vector<double> expected(cells);
                    const tovi_request whole = request_for(d, metric.code, 1, &items);
                    ASSERT_EQ(tovi::quality_request(&whole, max_k, ks.data(), 2, expected_sums.data(), expected.data(),
                                                    whole_rows),
                              TOVI_OK);
                    for (tovi::Isa isa : testing_support::available_isas())
                        for (std::size_t block : blocks)
                            for (int threads : {1, 3}) {
                                const std::string what = std::string(metric.name) + (missing ? ", missing" : "") +
                                                         ", n " + std::to_string(s.n) + ", " +
                                                         std::to_string(items.size()) + " items, " +
                                                         tovi::isa_name(isa) + ", blocks of " + std::to_string(block) +
                                                         ", threads " + std::to_string(threads);
                                std::vector<long long> sums(TOVI_QUALITY_SUMS * max_k, 0);
                                std::vector<double> actual(cells);
                                const tovi_request q = request_for(d, metric.code, threads, &items);
                                ASSERT_EQ(tovi::quality_request(&q, max_k, ks.data(), 2, sums.data(), actual.data(),
                                                                by_blocks(isa, block)),
                                          TOVI_OK)
                                    << what;
                                ASSERT_EQ(sums, expected_sums) << what;
                                for (std::size_t i = 0; i < cells; ++i)
                                    ASSERT_TRUE(same_bits(actual[i], expected[i])) << what << ", cell " << i;
                            }
                }
            }
}

// A sample's curves and standard errors (each item's terms also into its
// moments and groups) by tiles against whole rows: lists of sampled items
// whose last tile is short or holds one item.
TEST(Tiles, SampledCurvesMatchWholeRows) {
    const int max_k = 3;
    const std::vector<int> ks = {2};
    std::uint64_t seed = 700;
    for (const Shape &s : shapes)
        for (bool missing : {false, true}) {
            const Data d = make_data(s.n, s.xdim, s.ydim, missing, ++seed);
            for (int m : {2, tovi::items_per_tile + 1, s.n}) {
                std::vector<int> items(static_cast<std::size_t>(m));
                ASSERT_EQ(tovi_sample_items(s.n, m, seed, items.data()), TOVI_OK);
                struct Out {
                    std::vector<long long> sums;
                    std::vector<double> per_item, curves, curves_se, scalars, scalars_se;
                };
                const auto sampled = [&](const tovi::Routes &routes, int threads, Out &o) {
                    o.sums.assign(TOVI_QUALITY_SUMS * max_k, 0);
                    o.per_item.assign(items.size() * TOVI_QUALITY_PER_ITEM * ks.size(), 0.0);
                    o.curves.assign(TOVI_QUALITY_CURVES * max_k, 0.0);
                    o.curves_se = o.curves;
                    o.scalars.assign(TOVI_QUALITY_SCALARS, 0.0);
                    o.scalars_se = o.scalars;
                    const tovi_request q = request_for(d, TOVI_SQEUCLIDEAN, threads, &items);
                    return tovi::quality_sample_request(&q, max_k, ks.data(), 1, o.sums.data(), o.per_item.data(),
                                                        o.curves.data(), o.curves_se.data(), o.scalars.data(),
                                                        o.scalars_se.data(), routes);
                };
                Out expected;
                ASSERT_EQ(sampled(whole_rows, 1, expected), TOVI_OK);
                for (tovi::Isa isa : testing_support::available_isas())
                    for (int threads : {1, 3}) {
                        const std::string what = std::string(missing ? "missing, " : "") + "n " + std::to_string(s.n) +
                                                 ", " + std::to_string(m) + " sampled, " + tovi::isa_name(isa) +
                                                 ", threads " + std::to_string(threads);
                        Out got;
                        ASSERT_EQ(sampled(by_blocks(isa, 40), threads, got), TOVI_OK) << what;
                        ASSERT_EQ(got.sums, expected.sums) << what;
                        for (const auto &[a, b] : {std::pair{&got.per_item, &expected.per_item},
                                                   {&got.curves, &expected.curves},
                                                   {&got.curves_se, &expected.curves_se},
                                                   {&got.scalars, &expected.scalars},
                                                   {&got.scalars_se, &expected.scalars_se}})
                            for (std::size_t i = 0; i < a->size(); ++i)
                                ASSERT_TRUE(same_bits((*a)[i], (*b)[i])) << what << ", value " << i;
                    }
            }
        }
}

}  // namespace
