// The quality measures against their definitions: hand-worked rows, the
// plain reference on generated data (ties, duplicate items, missing values),
// and the same bits for every split of the items and every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "reference/literal_qtovi.h"
#include "quality/quality.h"
#include "ranking/window_ranks.h"
#include "reference/quality_reference.h"
#include "entry/requests.h"
#include "tovi_ext.h"

namespace {

using Sums = std::vector<long long>;

// One row's sums for K = 1 .. n - 2 through the fast computation.
reference::ItemSums fast_item_sums(int n, int j, const std::vector<int> &xrank, const std::vector<int> &yrank) {
    const int max_k = n - 2;
    tovi::QualityWork work(n, max_k, nullptr, 0);
    work.add_item(j, xrank.data(), yrank.data(), nullptr, 0);
    Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
    work.add_sums_to(sums.data());
    reference::ItemSums s;
    s.t.assign(sums.begin(), sums.begin() + max_k);
    s.c.assign(sums.begin() + max_k, sums.begin() + 2 * max_k);
    s.o.assign(sums.begin() + 2 * max_k, sums.begin() + 3 * max_k);
    return s;
}

// A place is a rank with item j taken out, so ranks beyond j's own drop by one. t adds, over the Y
// neighbours outside the X neighbourhood, their X place minus K; c does the same with X and Y
// exchanged; o counts shared neighbours. For yrank {1, 4, 2, 3} the Y places are 3, 1, 2. At K =
// 1, Y picks item 2, at X place 2, so t = 1; X picks item 1, at Y place 3, so c = 2; and o = 0.
struct RowCase {
    const char *what;
    int j;
    std::vector<int> xrank, yrank;  // item j's row, ranks 1 .. n
    std::vector<int> xplace;        // the other items' places in X (0 at j)
    Sums t, c, o;                   // K = 1 .. n - 2, worked by hand
};

const std::vector<RowCase> &row_cases() {
    static const std::vector<RowCase> cases = {
        {"n = 3, the two others swapped", 0, {1, 2, 3}, {1, 3, 2}, {0, 1, 2}, {1}, {1}, {0}},
        {"n = 3, the item last in its own row", 2, {1, 2, 3}, {1, 3, 2}, {1, 2, 0}, {0}, {0}, {1}},
        {"n = 4, one neighbour moved out", 0, {1, 2, 3, 4}, {1, 4, 2, 3}, {0, 1, 2, 3}, {1, 1}, {2, 1}, {0, 1}},
        // A duplicate of item 0 ranks before it in X: it keeps place 1, and
        // the rows agree once item 0 is taken out of both.
        {"n = 4, a duplicate ahead of the item", 0, {2, 1, 3, 4}, {1, 2, 3, 4}, {0, 1, 2, 3}, {0, 0}, {0, 0}, {1, 2}},
        {"n = 4, the item last in X", 0, {4, 1, 2, 3}, {1, 3, 2, 4}, {0, 1, 2, 3}, {1, 0}, {1, 0}, {0, 2}},
        // Y reverses X: no neighbour kept at any K, each at its farthest,
        // on both sides of K = n / 2 (n = 5: t = G(K) / 2n = 3, then 1).
        {"n = 5, Y the reverse of X", 0, {1, 2, 3, 4, 5}, {1, 5, 4, 3, 2}, {0, 1, 2, 3, 4}, {3, 3, 1}, {3, 3, 1},
         {0, 0, 2}},
        // The item last in its own Y row; among the others Y still reverses X.
        {"n = 6, Y the reverse of X, the item inside", 3, {4, 5, 6, 1, 2, 3}, {3, 2, 1, 6, 5, 4},
         {3, 4, 5, 0, 1, 2}, {4, 5, 3, 1}, {4, 5, 3, 1}, {0, 0, 1, 3}},
    };
    return cases;
}

// The reference is held to the hand-worked numbers and the fast sums to the reference, so a
// failure shows which of the two has moved. Places are compared on their own first, which tells a
// wrong removal of item j from a wrong sum.
TEST(QualityRows, HandWorkedRowsMatchTheReferenceAndTheFastSums) {
    for (const RowCase &rc : row_cases()) {
        SCOPED_TRACE(rc.what);
        const int n = static_cast<int>(rc.xrank.size());
        EXPECT_EQ(reference::places(n, rc.j, rc.xrank.data()), rc.xplace);
        const reference::ItemSums ref = reference::item_sums(n, rc.j, rc.xrank.data(), rc.yrank.data());
        const reference::ItemSums fast = fast_item_sums(n, rc.j, rc.xrank, rc.yrank);
        EXPECT_EQ(ref.t, rc.t);
        EXPECT_EQ(ref.c, rc.c);
        EXPECT_EQ(ref.o, rc.o);
        EXPECT_EQ(fast.t, ref.t);
        EXPECT_EQ(fast.c, ref.c);
        EXPECT_EQ(fast.o, ref.o);
    }
}

TEST(QualityRows, ReversedRowWithTheItemInsideIsWorstAtEveryK) {
    // Item 3 of 7 is nearest to itself in both; the others' order reversed.
    const int n = 7, j = 3;
    const std::vector<int> xrank = {2, 3, 4, 1, 5, 6, 7};
    const std::vector<int> yrank = {7, 6, 5, 1, 4, 3, 2};
    std::vector<int> ks;
    for (int k = 1; k <= n - 2; ++k) ks.push_back(k);
    tovi::QualityWork work(n, n - 2, ks.data(), n - 2);
    std::vector<double> out(TOVI_QUALITY_PER_ITEM * ks.size());
    work.add_item(j, xrank.data(), yrank.data(), out.data(), 1);
    for (int q = 0; q < n - 2; ++q) {
        SCOPED_TRACE(ks[q]);
        EXPECT_EQ(out[tovi::quality_trust * (n - 2) + q], 0.0);
        EXPECT_EQ(out[tovi::quality_cont * (n - 2) + q], 0.0);
        const int kept = std::max(0, 2 * ks[q] - (n - 1));
        EXPECT_EQ(out[tovi::quality_qnx * (n - 2) + q], static_cast<double>(kept) / ks[q]);
    }
}

// The expected values follow nK(2n - 3K - 1) up to half the items and n(n - K)(n - K - 1) beyond.
// At n = 5, K = 2 both give 30; at K = 3 the first would fall to 0 while the second gives 10. The
// rows sit on both sides of that change, for even and odd n.
TEST(QualityNorm, ChangesFormAtHalfTheItems) {
    struct Case {
        int n, k;
        long long g;
    };
    // The last row needs 64-bit arithmetic: 2000000 * 666666 is already about 1.3e12. The whole
    // product, about 2.7e18, still fits in a long long.
    const Case cases[] = {{3, 1, 6}, {4, 1, 16}, {4, 2, 8}, {5, 2, 30}, {5, 3, 10}, {6, 3, 36}, {6, 4, 12},
                          {2000000, 666666, 2000000LL * 666666 * (4000000 - 3 * 666666 - 1)}};
    for (const Case &c : cases) {
        EXPECT_EQ(tovi::quality_norm(c.n, c.k), c.g) << c.n << " " << c.k;
        // The largest value lies past 2^53, where a double no longer holds every integer, so the
        // exact value is converted before it is compared with the reference.
        EXPECT_EQ(reference::norm(c.n, c.k), static_cast<double>(c.g)) << c.n << " " << c.k;
    }
}

TEST(QualityCurves, KeptAndReversedNeighbourhoods) {
    // Sums of n items that each keep their whole ranking, and of n items
    // whose rows are all reversed.
    const int n = 9, max_k = n - 2;
    Sums kept(TOVI_QUALITY_SUMS * max_k, 0), reversed(TOVI_QUALITY_SUMS * max_k, 0);
    std::vector<int> xrank(n), yrank(n);
    for (int j = 0; j < n; ++j) {
        // Item j's row: itself first, then the others in index order.
        for (int m = 0, r = 2; m < n; ++m) xrank[m] = m == j ? 1 : r++;
        for (int m = 0; m < n; ++m) yrank[m] = m == j ? 1 : n + 2 - xrank[m];
        tovi::QualityWork same(n, max_k, nullptr, 0), flipped(n, max_k, nullptr, 0);
        same.add_item(j, xrank.data(), xrank.data(), nullptr, 0);
        flipped.add_item(j, xrank.data(), yrank.data(), nullptr, 0);
        same.add_sums_to(kept.data());
        flipped.add_sums_to(reversed.data());
    }
    std::vector<double> curves(TOVI_QUALITY_CURVES * max_k);
    EXPECT_EQ(tovi::quality_curves(n, max_k, kept.data(), curves.data()), 1.0);
    for (int k = 1; k <= max_k; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(curves[k - 1], 1.0);
        EXPECT_EQ(curves[max_k + k - 1], 1.0);
        EXPECT_EQ(curves[2 * max_k + k - 1], 1.0);
        EXPECT_EQ(curves[3 * max_k + k - 1], 1.0);
        EXPECT_DOUBLE_EQ(curves[4 * max_k + k - 1], 1.0 - k / (n - 1.0));
    }
    tovi::quality_curves(n, max_k, reversed.data(), curves.data());
    for (int k = 1; k <= max_k; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(curves[k - 1], 0.0);
        EXPECT_EQ(curves[max_k + k - 1], 0.0);
        // Below half the others no neighbour is shared: R_NX is then
        // -K / (n - 1 - K), beneath the random baseline of 0.
        if (2 * k < n - 1) {
            EXPECT_DOUBLE_EQ(curves[3 * max_k + k - 1], -k / (n - 1.0 - k));
        }
    }
}

// ---- generated data through the entry, against the reference ----

struct Data {
    // Coordinates are stored by column: component c of item i is at i + c * n, in x and y alike.
    // The label in what goes into the failure trace, so a failing data set can be made again.
    std::string what;
    int n, xdim, ydim, metric, complete;
    std::vector<double> x, y;
};

// Draws one data set of the named kind; equal arguments give equal data with the same standard
// library. A name that no branch tests for, such as "distinct", gets plain normal coordinates with
// metric 1.
Data make_data(const std::string &kind, int n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    // Three values per coordinate force ties: with ydim 2 there are only 9 different Y rows, so
    // from 10 items on some items must coincide in Y.
    std::uniform_int_distribution<int> small(0, 2);
    Data d{kind + " n=" + std::to_string(n) + " seed=" + std::to_string(seed), n, 4, 2, 1, 1, {}, {}};
    // The comma operator puts all three assignments under the if. They must come before the
    // resizes below, which read xdim and ydim.
    if (kind == "correlation") d.metric = 2, d.xdim = 5, d.ydim = 3;
    if (kind == "inner") d.metric = 3;
    d.x.resize(static_cast<std::size_t>(n) * d.xdim);
    d.y.resize(static_cast<std::size_t>(n) * d.ydim);
    // X is drawn before Y from the one generator, so changing the size of X changes Y too.
    for (double &v : d.x) v = kind == "grid" ? small(rng) : normal(rng);
    for (double &v : d.y) v = kind == "grid" ? small(rng) : normal(rng);
    // In X, items 1, 4, 7 and so on copy the item before them, which is never itself a copy. In Y,
    // items 2, 6, 10 and so on all copy item 0, giving one large group of ties. Item 10 is a copy
    // in both, of item 9 in X and of item 0 in Y.
    if (kind == "duplicates") {
        // Items copied onto others in one representation or both.
        for (int i = 1; i < n; i += 3)
            for (int c = 0; c < d.xdim; ++c) d.x[i + c * n] = d.x[i - 1 + c * n];
        for (int i = 2; i < n; i += 4)
            for (int c = 0; c < d.ydim; ++c) d.y[i + c * n] = d.y[0 + c * n];
    }
    if (kind == "missing") {
        // The code -1e20 stands for a missing value only when complete is 0; otherwise it would be
        // an ordinary, very large coordinate. Gaps are put into X alone.
        d.complete = 0;
        std::bernoulli_distribution gap(0.15);
        for (double &v : d.x)
            if (gap(rng)) v = -1e20;
    }
    return d;
}

// The request points into d and into the item list without copying them, so both must outlive it;
// a temporary Data must not be passed. A null list asks for all the items.
tovi_request request_for(const Data &d, int threads = 1, const int *items = nullptr, int nlisted = 0) {
    // Value initialisation leaves the cancel and done pointers null, so a test has to set them
    // itself if it wants them.
    tovi_request q{};
    q.nitem = d.n;
    q.x = {d.x.data(), TOVI_COORDINATES, d.xdim, d.metric};
    q.y = {d.y.data(), TOVI_COORDINATES, d.ydim, d.metric};
    q.complete = d.complete;
    q.items = items;
    q.nlisted = nlisted;
    q.threads = threads;
    return q;
}

// Finds a fraction f with n * f >= k in double arithmetic, so a count truncated from the product
// cannot come out as k - 1. The rounded quotient alone is not enough: 1.0 / 49 * 49 is just below
// 1. Moving up by one representable value at a time keeps f as close to k / n as possible.
double fraction_for_count(int k, int n) {
    double f = static_cast<double>(k) / n;
    while (static_cast<double>(n) * f < k) f = std::nextafter(f, std::numeric_limits<double>::infinity());
    return f;
}

// Any two NaNs count as equal, whatever their payload. Everything else is compared as bytes, so
// 0.0 and -0.0 differ here although == would accept them.
bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The strings must match those make_data tests for; a misspelt one would silently yield the
// "distinct" data.
const char *const kinds[] = {"distinct", "grid", "duplicates", "missing", "correlation", "inner"};

TEST(QualityEntry, MatchesTheReferenceOnGeneratedData) {
    for (const char *kind : kinds) {
        for (int n : {3, 4, 5, 12, 37, 80}) {
            const Data d = make_data(kind, n, 1000 + n);
            SCOPED_TRACE(d.what);
            std::vector<int> xranks(n * n), yranks(n * n);
            std::vector<double> xrows(n * n), yrows(n * n);
            oracle::literal_ranks(d.x.data(), d.y.data(), n, d.xdim, d.ydim, d.metric, d.complete, xranks.data(),
                                  yranks.data(), xrows.data(), yrows.data());
            const int max_k = n - 2;
            Sums t(max_k, 0), c(max_k, 0), o(max_k, 0);
            std::vector<std::vector<double>> per_ref;
            for (int j = 0; j < n; ++j) {
                const reference::ItemSums s = reference::item_sums(n, j, &xranks[j * n], &yranks[j * n]);
                for (int k = 0; k < max_k; ++k) t[k] += s.t[k], c[k] += s.c[k], o[k] += s.o[k];
            }
            const std::vector<int> ks = n > 3 ? std::vector<int>{1, max_k, (n + 1) / 2} : std::vector<int>{1};
            const int nk = static_cast<int>(ks.size());
            Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
            std::vector<double> per_item(static_cast<std::size_t>(n) * TOVI_QUALITY_PER_ITEM * nk);
            const tovi_request q = request_for(d);
            ASSERT_EQ(tovi_quality(&q, max_k, ks.data(), nk, sums.data(), per_item.data()), TOVI_OK);
            // Every ranking route, and three threads, give these bits too:
            // the checks below hold for all of them.
            for (const tovi::RankRoute rank :
                 {tovi::RankRoute::quicksort_only, tovi::RankRoute::classes_always, tovi::RankRoute::automatic}) {
                Sums routed(sums.size(), 0);
                std::vector<double> routed_items(per_item.size());
                const tovi_request q3 = request_for(d, 3);
                ASSERT_EQ(tovi::quality_request(&q3, max_k, ks.data(), nk, routed.data(), routed_items.data(),
                                                tovi::Routes{tovi::Isa::automatic, rank, tovi::WindowRoute::never}),
                          TOVI_OK);
                EXPECT_EQ(routed, sums);
                for (std::size_t c = 0; c < per_item.size(); ++c)
                    ASSERT_TRUE(same_bits(routed_items[c], per_item[c])) << "cell " << c;
            }
            EXPECT_EQ(Sums(sums.begin(), sums.begin() + max_k), t);
            EXPECT_EQ(Sums(sums.begin() + max_k, sums.begin() + 2 * max_k), c);
            EXPECT_EQ(Sums(sums.begin() + 2 * max_k, sums.begin() + 3 * max_k), o);

            // Per item: the reference's sums at k, one division each; the
            // near score as qtovi gives it.
            std::vector<double> frac, score(static_cast<std::size_t>(n) * nk, 0.0);
            for (int k : ks) frac.push_back(fraction_for_count(k, n));
            const int one = 1;
            oracle::literal_qtovi(d.x.data(), d.y.data(), &n, &d.xdim, &d.ydim, frac.data(), &nk, &d.metric, &one,
                                  &d.complete, score.data());
            for (int j = 0; j < n; ++j) {
                const reference::ItemSums s = reference::item_sums(n, j, &xranks[j * n], &yranks[j * n]);
                for (int qk = 0; qk < nk; ++qk) {
                    const int k = ks[qk];
                    const double g = reference::norm(n, k) / n;
                    auto at = [&](int m) { return per_item[j + static_cast<std::size_t>(m * nk + qk) * n]; };
                    EXPECT_EQ(at(tovi::quality_trust), 1 - 2 * static_cast<double>(s.t[k - 1]) / g) << j << " " << k;
                    EXPECT_EQ(at(tovi::quality_cont), 1 - 2 * static_cast<double>(s.c[k - 1]) / g) << j << " " << k;
                    EXPECT_EQ(at(tovi::quality_qnx), static_cast<double>(s.o[k - 1]) / k) << j << " " << k;
                    EXPECT_TRUE(same_bits(at(tovi::quality_rank_error), score[j + qk * n])) << j << " " << k;
                    const bool tied = reference::tied_edge(n, j, k, &xrows[j * n], &xranks[j * n], &yrows[j * n],
                                                           &yranks[j * n]);
                    EXPECT_EQ(at(tovi::quality_tied), tied ? 1.0 : 0.0) << j << " " << k;
                }
            }

            const reference::Curves ref = reference::curves(n, t, c, o);
            std::vector<double> curves(TOVI_QUALITY_CURVES * max_k);
            const double auc = tovi_quality_curves(n, max_k, sums.data(), curves.data());
            const double tol = 1e-13;
            for (int k = 0; k < max_k; ++k) {
                EXPECT_NEAR(curves[k], ref.trust[k], tol) << k + 1;
                EXPECT_NEAR(curves[max_k + k], ref.cont[k], tol) << k + 1;
                EXPECT_NEAR(curves[2 * max_k + k], ref.qnx[k], tol) << k + 1;
                EXPECT_NEAR(curves[3 * max_k + k], ref.rnx[k], tol) << k + 1;
                EXPECT_NEAR(curves[4 * max_k + k], ref.lcmc[k], tol) << k + 1;
            }
            EXPECT_NEAR(auc, ref.auc, tol);

            const reference::RankErrors errors = reference::relative_rank_errors(n, xranks, yranks);
            for (int k = 0; k < max_k; ++k) {
                EXPECT_NEAR(curves[5 * max_k + k], static_cast<double>(errors.false_nb[k]), 1e-12) << k + 1;
                EXPECT_NEAR(curves[6 * max_k + k], static_cast<double>(errors.lost[k]), 1e-12) << k + 1;
            }
            const reference::Scalars want = reference::scalars(n, o);
            std::vector<double> scalars(TOVI_QUALITY_SCALARS);
            ASSERT_EQ(tovi_quality_scalars(n, max_k, sums.data(), scalars.data()), TOVI_OK);
            EXPECT_TRUE(same_bits(scalars[0], auc));
            EXPECT_NEAR(scalars[1], static_cast<double>(want.mean_rnx), 1e-12);
            EXPECT_EQ(scalars[2], want.k_max);
            EXPECT_NEAR(scalars[3], static_cast<double>(want.q_local), 1e-12);
            EXPECT_NEAR(scalars[4], static_cast<double>(want.q_global), 1e-12);
        }
    }
}

// The sums and per-item values of one call for every item, on one thread.
struct Whole {
    Sums sums;
    std::vector<double> per_item;
};

Whole whole_call(const Data &d, int max_k, const std::vector<int> &ks,
                 tovi::WindowRoute route = tovi::WindowRoute::automatic) {
    Whole w{Sums(TOVI_QUALITY_SUMS * max_k, 0), std::vector<double>(static_cast<std::size_t>(d.n) * TOVI_QUALITY_PER_ITEM * ks.size())};
    const tovi_request q = request_for(d);
    const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, route};
    EXPECT_EQ(tovi::quality_request(&q, max_k, ks.data(), static_cast<int>(ks.size()), w.sums.data(),
                                    w.per_item.data(), routes),
              TOVI_OK);
    return w;
}

TEST(QualityEntry, EverySplitAndThreadCountGivesTheSameBits) {
    for (const char *kind : {"grid", "duplicates", "missing"}) {
        const int n = 301;
        const Data d = make_data(kind, n, 7);
        SCOPED_TRACE(d.what);
        const std::vector<int> ks = {3, 150, 299};
        const int nk = 3, max_k = n - 2;
        const Whole whole = whole_call(d, max_k, ks);
        for (int threads : {2, 3, 8}) {
            Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
            std::vector<double> per_item(whole.per_item.size());
            const tovi_request q = request_for(d, threads);
            ASSERT_EQ(tovi_quality(&q, max_k, ks.data(), nk, sums.data(), per_item.data()), TOVI_OK);
            EXPECT_EQ(sums, whole.sums) << threads;
            for (std::size_t i = 0; i < per_item.size(); ++i)
                ASSERT_TRUE(same_bits(per_item[i], whole.per_item[i])) << threads << " " << i;
        }
        // Items listed in pieces, out of order: each piece's rows are its
        // items' rows of the whole call, and the pieces' sums add up to its.
        std::vector<int> order(n);
        for (int r = 0; r < n; ++r) order[r] = (r * 97) % n;  // 97 is prime to 301
        Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
        for (int first : {0, 100, 101, 250}) {
            const int last = first == 0 ? 100 : first == 100 ? 101 : first == 101 ? 250 : n;
            const int nrow = last - first;
            std::vector<double> per_item(static_cast<std::size_t>(nrow) * TOVI_QUALITY_PER_ITEM * nk);
            const tovi_request q = request_for(d, 2, order.data() + first, nrow);
            ASSERT_EQ(tovi_quality(&q, max_k, ks.data(), nk, sums.data(), per_item.data()), TOVI_OK);
            for (int r = 0; r < nrow; ++r)
                for (int col = 0; col < TOVI_QUALITY_PER_ITEM * nk; ++col)
                    ASSERT_TRUE(same_bits(per_item[r + static_cast<std::size_t>(col) * nrow],
                                          whole.per_item[order[first + r] + static_cast<std::size_t>(col) * n]))
                        << first << " " << r << " " << col;
        }
        EXPECT_EQ(sums, whole.sums);
    }
}

TEST(QualityEntry, AMatrixOfTheSameDissimilaritiesGivesTheSameSums) {
    // The squared distances summed as the coordinates' measure sums them,
    // handed over as a square matrix: the rows, ranks and sums are those
    // of the coordinates.
    const Data d = make_data("grid", 60, 11);
    const int n = d.n;
    std::vector<double> square(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int c = 0; c < d.xdim; ++c) {
                const double diff = d.x[j + c * n] - d.x[i + c * n];
                sum = sum + diff * diff;
            }
            square[j + static_cast<std::size_t>(i) * n] = sum;
        }
    const std::vector<int> ks = {4, 31};
    const Whole whole = whole_call(d, n - 2, ks);
    tovi_request q = request_for(d, 3);
    q.x = {square.data(), TOVI_SQUARE, 0, 0};
    Sums sums(TOVI_QUALITY_SUMS * (n - 2), 0);
    std::vector<double> per_item(whole.per_item.size());
    ASSERT_EQ(tovi_quality(&q, n - 2, ks.data(), 2, sums.data(), per_item.data()), TOVI_OK);
    EXPECT_EQ(sums, whole.sums);
    for (std::size_t i = 0; i < per_item.size(); ++i) ASSERT_TRUE(same_bits(per_item[i], whole.per_item[i])) << i;
}

TEST(QualityEntry, ShorterCurvesAreTheFirstOnesAndHaveNoArea) {
    const Data d = make_data("grid", 40, 3);
    const Whole whole = whole_call(d, 38, {});
    for (int max_k : {1, 5, 37}) {
        Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
        const tovi_request q = request_for(d, 2);
        ASSERT_EQ(tovi_quality(&q, max_k, nullptr, 0, sums.data(), nullptr), TOVI_OK);
        for (int m = 0; m < 3; ++m)
            for (int k = 0; k < max_k; ++k) EXPECT_EQ(sums[m * max_k + k], whole.sums[m * 38 + k]) << max_k;
        std::vector<double> curves(TOVI_QUALITY_CURVES * max_k);
        EXPECT_TRUE(std::isnan(tovi_quality_curves(40, max_k, sums.data(), curves.data())));
    }
}

TEST(QualityEntry, RefusesWhatItCannotServeAndLeavesTheSums) {
    const Data d = make_data("distinct", 10, 5);
    const int k_ok[] = {2}, k_zero[] = {0}, k_big[] = {9};
    const int twice[] = {1, 1}, outside[] = {10};
    struct Case {
        const char *what;
        tovi_request q;
        int max_k;
        const int *k;
        int nk;
    };
    auto with = [&](auto change) {
        tovi_request q = request_for(d);
        change(q);
        return q;
    };
    const Case cases[] = {
        {"max_k 0", request_for(d), 0, k_ok, 1},
        {"max_k n - 1", request_for(d), 9, k_ok, 1},
        {"k 0", request_for(d), 8, k_zero, 1},
        {"k n - 1", request_for(d), 8, k_big, 1},
        {"sizes without a list", request_for(d), 8, nullptr, 1},
        {"two items", with([](tovi_request &q) { q.nitem = 2; }), 1, k_ok, 0},
        {"no threads", with([](tovi_request &q) { q.threads = 0; }), 8, k_ok, 1},
        {"an item twice", with([&](tovi_request &q) { q.items = twice, q.nlisted = 2; }), 8, k_ok, 1},
        {"an item outside", with([&](tovi_request &q) { q.items = outside, q.nlisted = 1; }), 8, k_ok, 1},
        {"an unknown metric", with([](tovi_request &q) { q.y.metric = 8; }), 8, k_ok, 1},
        {"a negative dimension", with([](tovi_request &q) { q.x.dim = -1; }), 8, k_ok, 1},
        {"an unknown layout", with([](tovi_request &q) { q.x.layout = 9; }), 8, k_ok, 1},
    };
    for (const Case &c : cases) {
        Sums sums(TOVI_QUALITY_SUMS * 9, 42);
        std::vector<double> per_item(10 * 4, 7.0);
        EXPECT_EQ(tovi_quality(&c.q, c.max_k, c.k, c.nk, sums.data(), per_item.data()), TOVI_INVALID) << c.what;
        EXPECT_EQ(sums, Sums(TOVI_QUALITY_SUMS * 9, 42)) << c.what;
    }
    EXPECT_EQ(tovi_quality(nullptr, 8, k_ok, 1, nullptr, nullptr), TOVI_INVALID);
}

TEST(QualityEntry, CancelledBeforeTheStartAddsNothingAndCountsDone) {
    const Data d = make_data("distinct", 200, 9);
    volatile int cancel = 1;
    long long done = -5;
    tovi_request q = request_for(d, 3);
    q.cancel = &cancel;
    q.done = &done;
    Sums sums(TOVI_QUALITY_SUMS * 198, 0);
    EXPECT_EQ(tovi_quality(&q, 198, nullptr, 0, sums.data(), nullptr), TOVI_CANCELLED);
    EXPECT_EQ(sums, Sums(TOVI_QUALITY_SUMS * 198, 0));
    EXPECT_EQ(done, 0);
    cancel = 0;
    EXPECT_EQ(tovi_quality(&q, 198, nullptr, 0, sums.data(), nullptr), TOVI_OK);
    EXPECT_EQ(done, 200);
}

// Small windows: items served from their window items by selection (taken
// wherever the windows fit, and as chosen) give the bits of the items
// ranked in full, which the test against the reference pins; the kinds
// reach the refusals too (ties at the first place, NaN, an item not at its
// own first place).
TEST(QualityEntry, SelectionGivesTheBitsOfTheFullRanking) {
    for (const char *kind : kinds)
        for (int n : {12, 200}) {
            const Data d = make_data(kind, n, 31 + n);
            SCOPED_TRACE(d.what);
            for (int max_k : {1, 3, 5}) {
                // Sizes up to max_k, and one past it: the window must reach
                // that far too.
                const std::vector<int> ks = max_k > 1 ? std::vector<int>{1, max_k, 2} : std::vector<int>{1, n / 2};
                const Whole full = whole_call(d, max_k, ks, tovi::WindowRoute::never);
                const Whole taken = whole_call(d, max_k, ks, tovi::WindowRoute::always);
                const Whole chosen = whole_call(d, max_k, ks);
                for (const Whole *w : {&taken, &chosen}) {
                    EXPECT_EQ(w->sums, full.sums) << "max_k " << max_k;
                    ASSERT_EQ(w->per_item.size(), full.per_item.size());
                    for (std::size_t c = 0; c < full.per_item.size(); ++c)
                        ASSERT_TRUE(same_bits(w->per_item[c], full.per_item[c])) << "max_k " << max_k << " cell " << c;
                }
            }
        }
}

}  // namespace

// The relative rank errors' terms are quotients taken several K at a time
// in each instruction set's vectors: every set gives the bits of the one at
// a time, lane by lane, for any max_k (remainders of every length), on
// rows with ties and without.
TEST(QualityRankErrors, EveryInstructionSetGivesTheSameBits) {
    for (const char *kind : {"distinct", "grid"}) {
        for (int n : {3, 4, 11, 38, 101}) {
            const Data d = make_data(kind, n, 300 + n);
            for (int max_k : {1, n - 2, std::max(1, n / 2 - 1)}) {
                SCOPED_TRACE(d.what + " max_k=" + std::to_string(max_k));
                std::vector<Sums> got;
                for (const tovi::Isa isa : {tovi::Isa::baseline, tovi::Isa::avx2, tovi::Isa::avx512}) {
                    if (isa != tovi::Isa::baseline && !tovi::isa_available(isa)) continue;
                    Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
                    const tovi_request q = request_for(d, 2);
                    ASSERT_EQ(tovi::quality_request(&q, max_k, nullptr, 0, sums.data(), nullptr, tovi::Routes{isa}),
                              TOVI_OK);
                    got.push_back(sums);
                }
                for (const Sums &s : got) EXPECT_EQ(s, got.front());
            }
        }
    }
}

// One item's terms by hand: Y reverses X among the four others, so the
// item at Y place K sits at X place 5 - K. false(K) sums |a - K| / a over
// a = 4, 3, 2: 3/4, then + 1/3, then + 1/2; lost the same by symmetry.
// Cut toward zero to 2^-42, 3/4 and 1/2 are exact and 1/3 falls short.
TEST(QualityRankErrors, HandWorkedRowAndItsFixedPointParts) {
    const int n = 5, j = 0, max_k = 3;
    const std::vector<int> xrank = {1, 2, 3, 4, 5}, yrank = {1, 5, 4, 3, 2};
    tovi::QualityWork work(n, max_k, nullptr, 0);
    work.add_item(j, xrank.data(), yrank.data(), nullptr, 0);
    Sums sums(TOVI_QUALITY_SUMS * max_k, 0);
    work.add_sums_to(sums.data());
    const long long unit = 1LL << 42, third = unit / 3;  // 1/3 cut toward zero
    const long long wants[max_k][2] = {
        {0, 3 * unit / 4}, {1, 3 * unit / 4 + third - unit}, {1, 3 * unit / 4 + third + unit / 2 - unit}};
    for (int k = 0; k < max_k; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(sums[tovi::quality_sum_false_whole * max_k + k], wants[k][0]);
        EXPECT_EQ(sums[tovi::quality_sum_false_fraction * max_k + k], wants[k][1]);
        EXPECT_EQ(sums[tovi::quality_sum_lost_whole * max_k + k], wants[k][0]);
        EXPECT_EQ(sums[tovi::quality_sum_lost_fraction * max_k + k], wants[k][1]);
    }
    // Added into a copy of themselves, the fractions carry into the units.
    Sums twice = sums;
    ASSERT_EQ(tovi_quality_add_sums(max_k, sums.data(), twice.data()), TOVI_OK);
    for (int k = 0; k < max_k; ++k) {
        const __int128 once = static_cast<__int128>(sums[3 * max_k + k]) * unit + sums[4 * max_k + k];
        const __int128 both = static_cast<__int128>(twice[3 * max_k + k]) * unit + twice[4 * max_k + k];
        EXPECT_TRUE(both == 2 * once) << k + 1;
        EXPECT_LT(twice[4 * max_k + k], unit) << k + 1;
    }
}
