// The selection route on rows made a block at a time (ranking/block_selection.h)
// against the literal implementation, bit for bit, on every instruction set:
// blocks small enough that every window and every counted entry lies near an
// edge, data whose rows the route takes, refuses (ties at the first place,
// grid data, NaN halfway through a row) or takes only after entries that
// share a float with a counted value are settled on the doubles, windows
// wide enough for the counting by search, and the same rows over threads
// and for a subset of the items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ranking/block_selection.h"
#include "ranking/window_ranks.h"
#include "reference/literal_qtovi.h"
#include "common/isa.h"
#include "entry/requests.h"
#include "support/routes.h"
#include "support/random_case.h"
#include "tovi.h"
#include "tovi_ext.h"

namespace {

using testing_support::Case;

// The selection by blocks of the given size, wherever the windows fit.
tovi::Routes by_blocks(tovi::Isa isa, std::size_t block) {
    return tovi::Routes{isa, tovi::RankRoute::automatic, tovi::WindowRoute::always, block};
}

enum class Kind { normal, duplicates, grid, shared_floats, missing };

struct Data {
    const char *what;
    Kind kind;
    int nitem, xdim, ydim, metric, nbhd;
    std::vector<int> ks;  // neighbourhood sizes, as counts
};

double normal(std::mt19937_64 &g) { return std::normal_distribution<double>(0, 1)(g); }

// Points of a square lattice moved by a millionth of a unit or less: many
// squared distances that differ as doubles round to one float.
double lattice(int i, int c, int side, std::mt19937_64 &g) {
    const int at = c == 0 ? i % side : (i / side) % side;
    return at + 1e-7 * std::uniform_real_distribution<double>(-1, 1)(g);
}

Case make_case(const Data &d, std::uint64_t seed) {
    std::mt19937_64 g(seed);
    Case c;
    c.nitem = d.nitem;
    c.xdim = d.xdim;
    c.ydim = d.ydim;
    c.metric = d.metric;
    c.nbhd = d.nbhd;
    c.complete = d.kind == Kind::missing ? 0 : 1;
    for (int k : d.ks) {
        double f = static_cast<double>(k) / d.nitem;
        while (static_cast<double>(d.nitem) * f < k) f = std::nextafter(f, 2.0);
        c.frac.push_back(f);
    }
    c.nfrac = static_cast<int>(c.frac.size());
    const int n = d.nitem;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (bool y : {false, true}) {
        std::vector<double> &m = y ? c.y : c.x;
        for (int col = 0; col < (y ? d.ydim : d.xdim); ++col)
            for (int i = 0; i < n; ++i) {
                double v = normal(g);
                if (d.kind == Kind::grid) v = std::uniform_int_distribution<int>(0, 3)(g);
                if (d.kind == Kind::shared_floats && y) v = lattice(i, col, side, g);
                m.push_back(v);
            }
    }
    if (d.kind == Kind::duplicates)  // items 10 .. 19 repeat items 0 .. 9
        for (std::vector<double> *m : {&c.x, &c.y}) {
            const int dim = m == &c.x ? c.xdim : c.ydim;
            for (int col = 0; col < dim; ++col)
                for (int i = 10; i < 20; ++i) (*m)[i + static_cast<std::size_t>(col) * n] = (*m)[i - 10 + static_cast<std::size_t>(col) * n];
        }
    if (d.kind == Kind::missing) {
        // Items missing their first coordinate and items missing their
        // second, early and late in the rows: a pair of them shares no
        // coordinate of y (two), so its entry is NaN, and the other rows'
        // squared distances over one coordinate are scaled.
        for (int i : {5, n / 2 + 3, n - 2}) c.y[static_cast<std::size_t>(i)] = -1e20;
        for (int i : {9, n - 9}) c.y[static_cast<std::size_t>(i) + static_cast<std::size_t>(n)] = -1e20;
        c.x[static_cast<std::size_t>(n / 3)] = -1e20;
    }
    c.score.assign(static_cast<std::size_t>(n) * c.nfrac, 0.0);
    return c;
}

const std::vector<Data> &data() {
    static const std::vector<Data> d = {
        {"normal, near", Kind::normal, 613, 6, 2, 1, 1, {1, 5, 10}},
        {"normal, correlation, near or far", Kind::normal, 389, 7, 3, 2, 3, {3, 12}},
        {"normal, far, wide", Kind::normal, 301, 4, 2, 1, 2, {40}},
        {"items 10 .. 19 repeat 0 .. 9", Kind::duplicates, 400, 5, 2, 1, 1, {4, 9}},
        {"grid values 0 .. 3", Kind::grid, 350, 4, 2, 1, 3, {2, 6}},
        {"lattice moved below a float's precision", Kind::shared_floats, 576, 6, 2, 1, 1, {1, 10}},
        {"lattice, near or far, wide", Kind::shared_floats, 400, 3, 2, 1, 3, {30}},
        {"missing coordinates, NaN entries", Kind::missing, 317, 3, 2, 1, 3, {2, 8}},
    };
    return d;
}

// qtovi (one thread, whole-call) and tovi_score (threads, a subset) against
// the literal implementation, for blocks from one lane block up to the
// default size.
TEST(BlockSelection, CallsMatchTheLiteralImplementationAcrossBlockEdges) {
    std::uint64_t seed = 11;
    for (const Data &d : data()) {
        const Case c = make_case(d, ++seed);
        const std::vector<double> expected = testing_support::run(oracle::literal_qtovi, c);
        for (tovi::Isa isa : testing_support::available_isas())
            // 160: blocks long enough for the scan's group bounds, several per row.
            for (std::size_t block :
                 {std::size_t{8}, std::size_t{24}, std::size_t{64}, std::size_t{160}, tovi::block_entries}) {
                const tovi::Routes routes = by_blocks(isa, block);
                const std::string what = std::string(d.what) + ", " + tovi::isa_name(isa) + ", blocks of " +
                                         std::to_string(block);
                const std::vector<double> actual = testing_support::run(routes, c);
                ASSERT_EQ(testing_support::first_difference(expected, actual), -1) << what;

                // Every third item, from the back, over three threads.
                std::vector<int> items;
                for (int i = c.nitem - 1; i >= 0; i -= 3) items.push_back(i);
                const int rows = static_cast<int>(items.size());
                tovi_request q{};
                q.nitem = c.nitem;
                const int metric = c.metric == 1 || c.metric == 2 ? c.metric : TOVI_INNER;
                q.x = {c.x.data(), TOVI_COORDINATES, c.xdim, metric};
                q.y = {c.y.data(), TOVI_COORDINATES, c.ydim, metric};
                q.complete = c.complete;
                q.threads = 3;
                q.items = items.data();
                q.nlisted = rows;
                std::vector<double> listed(static_cast<std::size_t>(rows) * c.nfrac);
                ASSERT_EQ(tovi::score_request(&q, c.frac.data(), c.nfrac, c.nbhd, listed.data(), routes), TOVI_OK)
                    << what;
                for (int r = 0; r < rows; ++r)
                    for (int k = 0; k < c.nfrac; ++k)
                        ASSERT_TRUE(testing_support::same_bits(
                            listed[r + static_cast<std::size_t>(k) * rows],
                            expected[items[r] + static_cast<std::size_t>(k) * c.nitem]))
                            << what << ": item " << items[r] << ", fraction " << k;
            }
    }
}

// Rows longer than one default block, the route chosen as calls choose it.
TEST(BlockSelection, RowsOverSeveralDefaultBlocksMatchTheLiteralImplementation) {
    const Data d{"normal, near", Kind::normal, static_cast<int>(tovi::block_entries) + 77, 5, 2, 1, 1, {8}};
    const Case c = make_case(d, 5);
    ASSERT_TRUE(tovi::windows_are_small(c.nitem, tovi::widest_windows(c.nitem, c.nfrac, c.frac.data(), c.nbhd),
                                        tovi::Routes{tovi::Isa::baseline}));
    const std::vector<double> expected = testing_support::run(oracle::literal_qtovi, c);
    for (tovi::Isa isa : testing_support::available_isas())
        for (bool blocks : {false, true}) {
            const tovi::Routes routes{isa, tovi::RankRoute::automatic, tovi::WindowRoute::automatic,
                                      blocks ? tovi::block_entries : 0};
            const std::vector<double> actual = testing_support::run(routes, c);
            ASSERT_EQ(testing_support::first_difference(expected, actual), -1)
                << tovi::isa_name(isa) << (blocks ? ", by blocks" : "");
        }
}

}  // namespace
