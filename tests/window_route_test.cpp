// The selection route for small windows against the full quicksort: rows
// built to sit exactly on each of its conditions (accepted just inside,
// refused just outside), the widest windows against score_item's rule, and
// whole calls against the literal implementation on every instruction set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ranking/block_selection.h"
#include "ranking/quicksort.h"
#include "ranking/window_ranks.h"
#include "reference/literal_qtovi.h"
#include "score/score.h"
#include "score/window_score.h"
#include "common/isa.h"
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

std::vector<int> plain_ranks(std::vector<double> row) {
    std::vector<int> index(row.size()), rank(row.size());
    tovi::rank_values(static_cast<int>(row.size()), row.data(), index.data(), rank.data());
    return rank;
}

bool in_window(int r, int n, tovi::WindowSizes w) { return (r >= 2 && r <= w.near + 1) || (w.far > 0 && r >= n - w.far + 1); }

// The items in a window of either row, with the quicksort's ranks.
std::vector<tovi::WindowItem> expected_items(const std::vector<double> &x, const std::vector<double> &y,
                                             tovi::WindowSizes w) {
    const int n = static_cast<int>(x.size());
    const std::vector<int> xr = plain_ranks(x), yr = plain_ranks(y);
    std::vector<tovi::WindowItem> items;
    for (int i = 0; i < n; ++i)
        if (in_window(xr[i], n, w) || in_window(yr[i], n, w)) items.push_back({i, xr[i], yr[i]});
    return items;
}

std::string describe(const std::vector<tovi::WindowItem> &items) {
    std::ostringstream s;
    for (const tovi::WindowItem &it : items) s << '(' << it.item << ' ' << it.xrank << ' ' << it.yrank << ") ";
    return s.str();
}

// Whether the route takes the pair, on every instruction set, and when it
// does, that it gives the quicksort's items and ranks.
void expect_route(const std::vector<double> &x, const std::vector<double> &y, tovi::WindowSizes w, bool accepted,
                  const std::string &what) {
    const int n = static_cast<int>(x.size());
    const std::vector<tovi::WindowItem> expected = expected_items(x, y, w);
    for (tovi::Isa isa : available_isas()) {
        tovi::WindowWork work(n, w, isa);
        const bool taken = tovi::window_ranks(n, x.data(), y.data(), w, work);
        ASSERT_EQ(taken, accepted) << what << ", " << name(isa);
        if (!taken) continue;
        ASSERT_EQ(describe(work.items), describe(expected)) << what << ", " << name(isa);
    }
}

// A pair of rows given by rank: the item at rank r+1 of x is px[r] and
// holds vx[r]; likewise for y.
struct Pair {
    int n;
    tovi::WindowSizes w;
    std::vector<int> px, py;
    std::vector<double> vx, vy;

    std::vector<double> row(const std::vector<int> &p, const std::vector<double> &v) const {
        std::vector<double> r(n);
        for (int q = 0; q < n; ++q) r[p[q]] = v[q];
        return r;
    }
    int x_rank_of(int item) const { return static_cast<int>(std::find(px.begin(), px.end(), item) - px.begin()) + 1; }
    bool in_y_window(int item) const {
        const int r = static_cast<int>(std::find(py.begin(), py.end(), item) - py.begin()) + 1;
        return in_window(r, n, w);
    }
    bool in_x_window(int item) const { return in_window(x_rank_of(item), n, w); }
    // Gives the places r and r+1 of one row items outside the other row's
    // windows, by exchanges within the middle of the row, so that a tie
    // there is read by no window.
    void unread(bool x, int r) {
        std::vector<int> &perm = x ? px : py;
        auto read = [&](int item) { return x ? in_y_window(item) : in_x_window(item); };
        for (int place : {r, r + 1})
            for (int q = w.near + 2; read(perm[place]) && q < n - w.far - 1; ++q)
                if (q != r && q != r + 1 && !read(perm[q])) std::swap(perm[place], perm[q]);
    }
};

Pair distinct_pair(std::uint64_t seed, tovi::WindowSizes w) {
    const int n = 48;
    Pair p{n, w, std::vector<int>(n), std::vector<int>(n), std::vector<double>(n), std::vector<double>(n)};
    std::iota(p.px.begin(), p.px.end(), 0);
    std::iota(p.py.begin(), p.py.end(), 0);
    std::mt19937_64 g(seed);
    std::shuffle(p.px.begin(), p.px.end(), g);
    std::shuffle(p.py.begin(), p.py.end(), g);
    for (int q = 0; q < n; ++q) {
        p.vx[q] = 1.0 + 0.5 * q;
        p.vy[q] = -3.0 + 0.25 * q;
    }
    return p;
}

// Moves item to x rank r+1 (0-based place r), by exchanging it with the item there.
void put_x(Pair &p, int item, int r) {
    const auto at = std::find(p.px.begin(), p.px.end(), item);
    std::iter_swap(at, p.px.begin() + r);
}

TEST(WindowRoute, RowsAtEachConditionAreTakenExactlyOrRefused) {
    const tovi::WindowSizes both{4, 3};
    struct Row {
        const char *what;
        tovi::WindowSizes w;
        std::function<void(Pair &)> change;  // on the values by rank (and items)
        bool accepted;
    };
    const int n = 48, near = both.near, far = both.far;
    const Row rows[] = {
        {"distinct values", both, [](Pair &) {}, true},
        {"near window only", {4, 0}, [](Pair &) {}, true},
        {"far window only", {0, 3}, [](Pair &) {}, true},
        {"tie at the first place", both, [](Pair &p) { p.vx[1] = p.vx[0]; }, false},
        {"tie at the first place, near window only", {4, 0}, [](Pair &p) { p.vy[1] = p.vy[0]; }, false},
        {"tie inside the near window", both, [](Pair &p) { p.vx[3] = p.vx[2]; }, false},
        {"tie across the near edge", both, [&](Pair &p) { p.vx[near + 1] = p.vx[near]; }, false},
        {"tie just past the near edge", both, [&](Pair &p) {
             p.unread(true, near + 1);
             p.vx[near + 2] = p.vx[near + 1];
         }, true},
        {"tie across the far edge", both, [&](Pair &p) { p.vy[n - far] = p.vy[n - far - 1]; }, false},
        {"tie just before the far edge", both, [&](Pair &p) {
             p.unread(false, n - far - 2);
             p.vy[n - far - 1] = p.vy[n - far - 2];
         }, true},
        {"tie at the top", both, [&](Pair &p) { p.vx[n - 1] = p.vx[n - 2]; }, false},
        {"-0.0 and 0.0 across the near edge", both, [&](Pair &p) {
             for (int q = 0; q < near; ++q) p.vx[q] = -10.0 + q;
             p.vx[near] = -0.0;
             p.vx[near + 1] = 0.0;
         }, false},
        {"-0.0 below 0.5 at the near edge", both, [&](Pair &p) {
             for (int q = 0; q < near; ++q) p.vx[q] = -10.0 + q;
             p.vx[near] = -0.0;
         }, true},
        {"NaN far from every window", both, [&](Pair &p) { p.vx[n / 2] = nan; }, false},
        {"NaN in the second row, far window only", {0, 3}, [&](Pair &p) { p.vy[5] = nan; }, false},
        {"infinities tied at the top", both, [&](Pair &p) { p.vx[n - 1] = p.vx[n - 2] = inf; }, false},
        {"one infinity at each end", both, [&](Pair &p) {
             p.vx[0] = -inf;
             p.vx[n - 1] = inf;
         }, true},
        {"fewer finite values than the near end keeps", {4, 0}, [&](Pair &p) {
             for (int q = 3; q < n; ++q) p.vx[q] = inf;
         }, false},
        // An item in the second row's window, placed by counting in the first.
        {"a counted value held twice", both, [&](Pair &p) {
             put_x(p, p.py[1], n / 2);
             p.vx[n / 2 + 1] = p.vx[n / 2];
         }, false},
        {"a counted value with a neighbour one unit in the last place away", both, [&](Pair &p) {
             put_x(p, p.py[1], n / 2);
             p.vx[n / 2 + 1] = std::nextafter(p.vx[n / 2], inf);
         }, true},
        // A tie between two items that no window reads: their order is the
        // quicksort's own, and no rank the score uses depends on it.
        {"a tie no window reads", both, [&](Pair &p) {
             for (int r = near + 2; r + 1 < n - far - 1; ++r)
                 if (!p.in_y_window(p.px[r]) && !p.in_y_window(p.px[r + 1])) {
                     p.vx[r + 1] = p.vx[r];
                     return;
                 }
         }, true},
        {"all the middle tied", both, [&](Pair &p) {
             for (int r = near + 2; r < n - far - 1; ++r)
                 if (!p.in_y_window(p.px[r])) p.vx[r] = p.vx[near + 2];
         }, true},
    };
    for (std::uint64_t seed : {1u, 2u, 3u})
        for (const Row &r : rows) {
            Pair p = distinct_pair(seed, r.w);
            r.change(p);
            expect_route(p.row(p.px, p.vx), p.row(p.py, p.vy), r.w, r.accepted,
                         std::string(r.what) + ", seed " + std::to_string(seed));
        }
}

// Rows long enough for the scan's vector blocks and its cuts of the
// candidate lists, in the order that makes the bounds move most (ascending
// for the smallest, descending for the largest) and at random.
TEST(WindowRoute, LongRowsGiveTheQuicksortRanks) {
    std::mt19937_64 g(7);
    for (int n : {61, 64, 67, 200, 1000, 4099})
        for (tovi::WindowSizes w : {tovi::WindowSizes{1, 0}, tovi::WindowSizes{10, 0}, tovi::WindowSizes{0, 7},
                                    tovi::WindowSizes{5, 5}, tovi::WindowSizes{40, 9}})
            for (int order = 0; order < 3; ++order) {
                std::vector<double> x(n), y(n);
                for (int i = 0; i < n; ++i) {
                    x[i] = order == 0 ? 1.0 * i : order == 1 ? -1.0 * i : std::normal_distribution<double>(0, 1)(g);
                    y[i] = std::exponential_distribution<double>(1)(g);
                }
                expect_route(x, y, w, true, "n=" + std::to_string(n) + " order " + std::to_string(order));
            }
}

// The scan's first bounds come from the extremes of strided groups of
// entries (every 32nd entry): rows at the lengths and windows where they are
// used or not, with the extremes spread over the groups (the bound is then
// the kept place's own value, which must still be taken), crowded into one
// group, tied with the bound, beyond finite values, and with a NaN that the
// groups pass over.
TEST(WindowRoute, FirstBoundsFromGroupsKeepEveryCandidate) {
    // The places just beyond the kept ones, for the windows in force.
    int tied_low = 0, tied_high = 0;
    struct Kind {
        const char *what;
        std::function<double(int i, int n, std::mt19937_64 &g)> value;
        std::function<bool(int n, tovi::WindowSizes w)> accepted;
    };
    auto always = [](bool taken) { return [taken](int, tovi::WindowSizes) { return taken; }; };
    const Kind kinds[] = {
        {"ascending", [](int i, int, std::mt19937_64 &) { return 1.0 * i; }, always(true)},
        {"descending", [](int i, int, std::mt19937_64 &) { return -1.0 * i; }, always(true)},
        // The smallest at 0, 32, 64, ... and the largest at 1, 33, 65, ...
        {"extremes in one group each", [](int i, int, std::mt19937_64 &) {
             return i % 32 == 0 ? -1000.0 + i : i % 32 == 1 ? 1000.0 + i : 0.5 * (i % 32) + 1e-3 * i;
         }, always(true)},
        // Ascending, with the last kept place of each end tied with the
        // place beyond it: the first 32 entries are the groups' minima, so
        // the near end's group bound is the tied value itself.
        {"the kept ends tied with the places beyond", [&](int i, int n, std::mt19937_64 &) {
             return i == tied_low ? tied_low - 1.0 : i == n - 1 - tied_high ? n - tied_high + 0.0 : 1.0 * i;
         }, always(true)},
        // Too few groups with a finite extreme for a group bound: the heap's
        // own bound serves, and the near end is found where the one group
        // holds enough values (the far end ties at infinity).
        {"finite values in one group only", [](int i, int, std::mt19937_64 &) { return i % 32 == 3 ? 1.0 * i : inf; },
         [](int n, tovi::WindowSizes w) { return w.far == 0 && (n + 28) / 32 >= w.near + 2; }},
        {"finite values in one group, the rest far away", [](int i, int, std::mt19937_64 &) {
             return i % 32 == 3 ? 1.0 * i : i % 2 ? 1e300 + i * 1e285 : -1e300 - i * 1e285;
         }, always(true)},
        {"a NaN past the groups' scan", [](int i, int n, std::mt19937_64 &) { return i == n - 1 ? nan : 1.0 * i; }, always(false)},
        {"a NaN as a group's first entry", [](int i, int, std::mt19937_64 &) { return i == 5 ? nan : 1.0 * i; }, always(false)},
        {"normal", [](int, int, std::mt19937_64 &g) { return std::normal_distribution<double>(0, 1)(g); }, always(true)},
    };
    std::mt19937_64 g(13);
    for (int n : {127, 128, 200, 4099})
        for (tovi::WindowSizes w : {tovi::WindowSizes{14, 0}, tovi::WindowSizes{15, 0}, tovi::WindowSizes{0, 15},
                                    tovi::WindowSizes{0, 16}, tovi::WindowSizes{14, 15}})
            for (const Kind &k : kinds) {
                tied_low = w.near > 0 ? w.near + 2 : -1;
                tied_high = w.far > 0 ? w.far + 1 : n;
                // The second row's near window reads items far from the ties
                // and from infinities.
                std::vector<double> x(n), y(n);
                for (int i = 0; i < n; ++i) {
                    x[i] = k.value(i, n, g);
                    y[i] = std::abs(i - n / 2) + 1e-6 * i + (std::isinf(x[i]) ? 1e6 : 0.0);
                }
                expect_route(x, y, w, k.accepted(n, w),
                             std::string(k.what) + ", n=" + std::to_string(n) + " near " + std::to_string(w.near) +
                                 " far " + std::to_string(w.far));
            }
}

// The count of the entries below each of a few values, on every set: exact
// where the value is held by its own entry alone, and flagged (2 or more)
// where it is not. The rounded floats decide most entries; these rows sit
// where they do not: a neighbour one unit in the last place away (the same
// float), the value held twice, -0.0 against 0.0 and against subnormals that
// round to zero, and values whose floats share every slot of the table that
// asks whether each is held once (v and -v, or one mantissa at several
// exponents), at lengths around the stretches that are rounded at a time.
// The selection by blocks' counts, made a block at a time, must be exact
// for every value, held once or not.
TEST(WindowRoute, CountsBelowAreExactOrTheValueIsFlagged) {
    struct Kind {
        const char *what;
        // Changes the row, given the places of the m values (distinct).
        std::function<void(std::vector<double> &row, const std::vector<int> &at)> change;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Kind kinds[] = {
        {"distinct", [](std::vector<double> &, const std::vector<int> &) {}},
        {"the first value's float shared", [](std::vector<double> &row, const std::vector<int> &at) {
             if (row.size() < at.size() + 1) return;
             row[at[0]] = static_cast<float>(row[at[0]]);
             row[(at[0] + 1) % row.size()] = std::nextafter(row[at[0]], inf);
         }},
        {"every value's float shared", [](std::vector<double> &row, const std::vector<int> &at) {
             for (int p : at) row[p] = static_cast<float>(row[p]);
             for (std::size_t i = 0; i < row.size(); ++i)
                 if (std::find(at.begin(), at.end(), static_cast<int>(i)) == at.end())
                     row[i] = std::nextafter(row[at[i % at.size()]], -inf);
         }},
        {"the last value held twice", [](std::vector<double> &row, const std::vector<int> &at) {
             row[(at.back() + 1) % row.size()] = row[at.back()];
         }},
        {"0.0 against -0.0", [](std::vector<double> &row, const std::vector<int> &at) {
             row[at[0]] = 0.0;
             row[(at[0] + 1) % row.size()] = -0.0;
         }},
        {"-0.0 between subnormals", [&](std::vector<double> &row, const std::vector<int> &at) {
             row[at[0]] = -0.0;
             row[(at[0] + 1) % row.size()] = tiny;
             row[(at[0] + 2) % row.size()] = -tiny;
         }},
        // Only the sign bit tells v from -v, and 0.0 from -0.0.
        {"values in pairs v and -v, and 0.0 against -0.0", [](std::vector<double> &row, const std::vector<int> &at) {
             for (std::size_t k = 0; k < at.size(); ++k) row[at[k]] = (k % 2 ? -1.0 : 1.0) * (1.5 + static_cast<double>(k / 2));
             row[at[0]] = 0.0;
             row[(at[0] + 1) % row.size()] = -0.0;
         }},
        {"one mantissa at several exponents", [](std::vector<double> &row, const std::vector<int> &at) {
             for (std::size_t k = 0; k < at.size(); ++k) row[at[k]] = std::ldexp(1.375, static_cast<int>(k) - 16);
         }},
    };
    std::mt19937_64 g(17);
    for (int n : {5, 64, 2047, 2048, 2049, 5000})
        for (int m : {1, 2, 3, 5, 8, 9, 16, 17, 32, 33, 70}) {
            if (m + 3 > n) continue;
            for (const Kind &kind : kinds) {
                std::vector<double> row(n);
                for (double &v : row) v = std::normal_distribution<double>(0, 100)(g);
                std::vector<int> order(n);
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), g);
                const std::vector<int> at(order.begin(), order.begin() + m);
                kind.change(row, at);
                std::vector<double> values;
                for (int p : at) values.push_back(row[p]);
                const std::string what = std::string(kind.what) + ", n=" + std::to_string(n) + " m=" + std::to_string(m);
                // The same block by block, as the selection by blocks counts
                // (on floats, settled on the doubles where they share one):
                // exact, below and equal, for every value, with blocks of
                // one lane block, one not a power of two, and one longer
                // than the stretch that is rounded at a time, in order and
                // from the last, and for many values (placed by a search).
                std::vector<int> sorted(m);
                std::iota(sorted.begin(), sorted.end(), 0);
                std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return values[a] < values[b]; });
                std::vector<double> ascending;
                std::vector<int> items;
                for (int q : sorted) {
                    ascending.push_back(values[q]);
                    items.push_back(at[q]);
                }
                for (tovi::Isa isa : available_isas())
                    for (int block : {8, 200, 4104})
                        for (bool backwards : {false, true}) {
                            const std::unique_ptr<tovi::BlockCounts> counts = tovi::block_counts_for(isa, 2);
                            std::vector<int> below(m + 1, -1), equal(m + 1, -1);
                            counts->start(1, m, ascending.data(), items.data(), below.data(), equal.data());
                            const int blocks = (n + block - 1) / block;
                            for (int b = 0; b < blocks; ++b) {
                                const int first = (backwards ? blocks - 1 - b : b) * block;
                                counts->count(1, std::min(block, n - first), row.data() + first, first);
                            }
                            counts->finish(1);
                            for (int q = 0; q < m; ++q) {
                                const double v = ascending[q];
                                const std::string where = what + ", blocks of " + std::to_string(block) +
                                                          (backwards ? " from the last" : "") + ", value " +
                                                          std::to_string(q) + ", " + name(isa);
                                ASSERT_EQ(below[q], std::count_if(row.begin(), row.end(), [&](double e) { return e < v; }))
                                    << where;
                                ASSERT_EQ(equal[q], std::count(row.begin(), row.end(), v)) << where;
                            }
                        }
                for (tovi::Isa isa : available_isas()) {
                    std::vector<int> below(m, -1), equal(m, -1);
                    tovi::count_below_for(isa)(n, row.data(), m, values.data(), below.data(), equal.data());
                    for (int k = 0; k < m; ++k) {
                        const auto held = std::count(row.begin(), row.end(), values[k]);
                        if (held == 1) {
                            ASSERT_EQ(equal[k], 1) << what << ", value " << k << ", " << name(isa);
                            ASSERT_EQ(below[k], std::count_if(row.begin(), row.end(), [&](double v) { return v < values[k]; }))
                                << what << ", value " << k << ", " << name(isa);
                        } else {
                            ASSERT_GE(equal[k], 2) << what << ", value " << k << ", " << name(isa);
                        }
                    }
                }
            }
        }
}

// The widest windows are those that score_item selects from, for every
// kind of fraction: negative, NaN, above 1, huge, and the wrapping bounds.
TEST(WindowRoute, WidestWindowsAreTheWindowsScoreItemSelectsFrom) {
    const double fractions[] = {0.0, 0.01, 0.1, 0.5, 0.9, 1.0, 1.5, -0.25, nan, inf, -inf, 1e300, -1e300, 1e10, 4294967296.0 / 7};
    for (int n : {1, 2, 7, 10, 97})
        for (int nbhd : {-1, 0, 1, 2, 3, 4})
            for (double f : fractions) {
                const int t = tovi::neighbourhood_size(n, f);
                // Score one item whose ranks are 1 .. n in the first row and
                // none (0) in the second, and read which ranks it selects.
                int near = 0, far = 0;
                for (int r = 1; r <= n; ++r) {
                    const int near_last = static_cast<int>(static_cast<unsigned>(t) + 1u);
                    const int far_first = static_cast<int>(static_cast<unsigned>(n) - static_cast<unsigned>(t) + 1u);
                    if ((nbhd == 1 || nbhd == 3) && 2 <= r && r <= near_last) ++near;
                    if ((nbhd == 2 || nbhd == 3) && r >= far_first) ++far;
                }
                const tovi::WindowSizes w = tovi::widest_windows(n, 1, &f, nbhd);
                EXPECT_EQ(w.near, near) << "n=" << n << " nbhd=" << nbhd << " f=" << f;
                EXPECT_EQ(w.far, far) << "n=" << n << " nbhd=" << nbhd << " f=" << f;
            }
}

// From the window items alone, every cell gets score_item's bits, also
// from a cell that held a value, and for fractions narrower than the
// widest.
TEST(WindowRoute, ScoreFromWindowItemsHasScoreItemsBits) {
    std::mt19937_64 g(11);
    for (int n : {50, 300, 70000}) {
        const double frac[] = {0.0, 1.0 / n, 3.0 / n, 8.0 / n, -1.0};
        const int nfrac = 5;
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = std::normal_distribution<double>(0, 1)(g);
            y[i] = std::normal_distribution<double>(0, 1)(g);
        }
        for (int nbhd : {1, 2, 3, 5}) {
            const tovi::WindowSizes w = tovi::widest_windows(n, nfrac, frac, nbhd);
            const std::vector<int> xr = plain_ranks(x), yr = plain_ranks(y);
            for (double start : {0.0, -0.0, 0.1, nan}) {
                std::vector<double> expected(static_cast<std::size_t>(n) * nfrac, start), actual = expected;
                const int j = n / 3;
                testing_support::score_item(n, j, nfrac, frac, nbhd, xr.data(), yr.data(), expected.data());
                tovi::WindowWork work(n, w, tovi::Isa::automatic);
                if (w.any()) {
                    ASSERT_TRUE(tovi::window_ranks(n, x.data(), y.data(), w, work));
                }
                tovi::score_window_items(n, nfrac, frac, nbhd, work.items, actual.data() + j, static_cast<std::size_t>(n));
                for (int k = 0; k < nfrac; ++k) {
                    const std::size_t c = j + static_cast<std::size_t>(k) * n;
                    EXPECT_TRUE(testing_support::same_bits(expected[c], actual[c]))
                        << "n=" << n << " nbhd=" << nbhd << " k=" << k << " start=" << start << ": " << actual[c]
                        << " against " << expected[c];
                }
            }
        }
    }
}

void expect_calls_match(const Case &c, tovi::WindowRoute route, const std::string &what) {
    const std::vector<double> expected = testing_support::run(oracle::literal_qtovi, c);
    for (tovi::Isa isa : available_isas()) {
        const tovi::Routes routes{isa, tovi::RankRoute::automatic, route};
        const std::vector<double> actual = testing_support::run(routes, c);
        ASSERT_EQ(testing_support::first_difference(expected, actual), -1) << what << " (" << c.describe() << "), "
                                                                           << name(isa);
    }
}

TEST(WindowRoute, RandomCallsMatchWhereverTheRouteFits) {
    for (std::uint64_t seed = 1; seed <= 1500; ++seed)
        expect_calls_match(testing_support::random_case(seed), tovi::WindowRoute::always, "seed " + std::to_string(seed));
}

// The automatic choice takes windows whose counts the comparing pass serves
// (at most 4 values per lane of the set's count) and refuses wider ones,
// whose values a binary search per entry would place, slower than the full
// sort; near and far windows count together.
TEST(WindowRoute, AutomaticChoiceKeepsTheCountsToTheComparingPass) {
    const int n = 100000;
    for (tovi::Isa isa : available_isas()) {
        const int most = 4 * tovi::count_lanes(isa);
        const tovi::Routes routes{isa};
        for (const auto &[w, taken] : std::vector<std::pair<tovi::WindowSizes, bool>>{
                 {{most, 0}, true},
                 {{most + 1, 0}, false},
                 {{0, most}, true},
                 {{most / 2, most / 2}, true},
                 {{most / 2, most / 2 + 1}, false}})
            EXPECT_EQ(tovi::windows_are_small(n, w, routes), taken)
                << name(isa) << ": near " << w.near << ", far " << w.far;
    }
}

// Calls where the automatic choice takes the route, on data whose rows it
// takes, data with duplicate items (ties at the first place), and grid data
// whose rows it mostly refuses.
TEST(WindowRoute, CallsWithSmallWindowsMatchTheLiteralImplementation) {
    std::mt19937_64 g(3);
    for (int style = 0; style < 3; ++style)
        for (int nbhd : {1, 2, 3}) {
            Case c;
            c.nitem = 640;
            c.xdim = 6;
            c.ydim = 2;
            c.metric = 1 + style % 2;
            c.complete = 1;
            c.nbhd = nbhd;
            c.frac = {1.0 / 640, 4.0 / 640, 0.0};
            c.nfrac = 3;
            for (int k = 0; k < c.nitem * c.xdim; ++k)
                c.x.push_back(style == 2 ? std::uniform_int_distribution<int>(0, 3)(g) : std::normal_distribution<double>(0, 1)(g));
            for (int k = 0; k < c.nitem * c.ydim; ++k)
                c.y.push_back(style == 2 ? std::uniform_int_distribution<int>(0, 3)(g) : std::normal_distribution<double>(0, 1)(g));
            if (style == 1)  // items 10 .. 19 repeat items 0 .. 9
                for (int dim : {c.xdim, c.ydim})
                    for (int d = 0; d < dim; ++d)
                        for (int i = 10; i < 20; ++i) {
                            std::vector<double> &m = dim == c.xdim ? c.x : c.y;
                            m[i + static_cast<std::size_t>(d) * c.nitem] = m[i - 10 + static_cast<std::size_t>(d) * c.nitem];
                        }
            c.score.assign(static_cast<std::size_t>(c.nitem) * c.nfrac, 0.0);
            c.score[5] = 2.5;
            ASSERT_TRUE(tovi::windows_are_small(c.nitem, tovi::widest_windows(c.nitem, c.nfrac, c.frac.data(), nbhd),
                                                tovi::Routes{tovi::Isa::baseline}));
            expect_calls_match(c, tovi::WindowRoute::automatic, "style " + std::to_string(style) + " nbhd " + std::to_string(nbhd));
        }
}

}  // namespace

namespace {

// Without fractions a host may pass no result at all: no cell may be
// addressed (the sanitizers' build catches an offset from a null pointer).
TEST(WindowRoute, WithoutFractionsNoCellIsAddressed) {
    const int n = 70, xdim = 3, ydim = 2, nfrac = 0, metric = 1, nbhd = 1, complete = 1;
    std::vector<double> x(n * xdim), y(n * ydim);
    std::mt19937_64 g(1);
    for (double &v : x) v = std::normal_distribution<double>(0, 1)(g);
    for (double &v : y) v = std::normal_distribution<double>(0, 1)(g);
    const double frac = 0.1;
    qtovi(x.data(), y.data(), &n, &xdim, &ydim, &frac, &nfrac, &metric, &nbhd, &complete, nullptr);
    SUCCEED();
}

}  // namespace
