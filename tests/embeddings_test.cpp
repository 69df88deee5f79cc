// Several embeddings against one reference in one call: each embedding's
// result is, to the bit, that of its own single call (which the other tests
// hold to the literal implementation), on every route and instruction set,
// for coordinates and matrices, ties, NaN and missing values, any thread
// count and item list, and embeddings of different layouts and dimensions;
// and one embedding that its single call refuses refuses the whole call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "entry/requests.h"
#include "support/random_case.h"
#include "support/routes.h"
#include "tovi_ext.h"

namespace {

using testing_support::Case;
using testing_support::same_bits;

int ext_metric(int metric) { return metric == 1 || metric == 2 ? metric : TOVI_INNER; }

constexpr int every_metric[] = {TOVI_SQEUCLIDEAN, TOVI_CORRELATION, TOVI_INNER,    TOVI_EUCLIDEAN,
                                TOVI_COSINE,      TOVI_MANHATTAN,   TOVI_CHEBYSHEV};

// The embeddings of a case: its own y, its x (the reference itself), and
// sides of other layouts, dimensions and metrics, tied and with missing or
// NaN values where the seed says.
struct Embeddings {
    std::vector<std::vector<double>> values;
    std::vector<tovi_representation> reps;
};

Embeddings embeddings_for(const Case &c, std::uint64_t seed) {
    std::mt19937_64 g(seed * 7919 + 3);
    const int n = c.nitem;
    const std::size_t nn = static_cast<std::size_t>(n);
    Embeddings e;
    auto few = [&](int levels) { return 0.5 * std::uniform_int_distribution<int>(0, levels)(g); };
    // 1. Three tied coordinates, some missing or NaN.
    std::vector<double> tied(nn * 3);
    for (double &v : tied) v = few(3);
    if (n > 2) {
        if (c.complete == 0) tied[1] = -1e20;
        if (seed % 3 == 0) tied[nn] = std::nan("");
    }
    // 2. Dissimilarities of few values: column-major, by rows, condensed.
    std::vector<double> square(nn * nn), by_rows(nn * nn), condensed(nn * (nn - (n > 0 ? 1 : 0)) / 2);
    for (double &v : square) v = few(4);
    for (double &v : by_rows) v = std::uniform_real_distribution<double>(0, 1)(g);
    for (double &v : condensed) v = few(2);
    e.values = {c.y, c.x, tied, square, by_rows, condensed};
    const int metric = ext_metric(c.metric);
    e.reps = {{e.values[0].data(), TOVI_COORDINATES, c.ydim, metric},
              {e.values[1].data(), TOVI_COORDINATES, c.xdim, metric},
              {e.values[2].data(), TOVI_COORDINATES, 3, every_metric[seed % std::size(every_metric)]},
              {e.values[3].data(), TOVI_SQUARE, 0, 0},
              {e.values[4].data(), TOVI_SQUARE_BY_ROWS, 0, 0},
              {e.values[5].data(), TOVI_CONDENSED, 0, 0},
              // The case's own again: the reference's counts of its window
              // items are then all kept from the first.
              {e.values[0].data(), TOVI_COORDINATES, c.ydim, metric}};
    return e;
}

// reference: the case's x as coordinates with its metric when null.
tovi_request request_for(const Case &c, int threads, const std::vector<int> *items,
                         const tovi_representation *reference = nullptr) {
    tovi_request q{};
    q.nitem = c.nitem;
    q.x = reference ? *reference : tovi_representation{c.x.data(), TOVI_COORDINATES, c.xdim, ext_metric(c.metric)};
    q.complete = c.complete;
    if (items) {
        q.items = items->data();
        q.nlisted = static_cast<int>(items->size());
    }
    q.threads = threads;
    return q;
}

// Every third item, from the last down.
std::vector<int> some_items(int n) {
    std::vector<int> items;
    for (int i = n - 1; i >= 0; i -= 3) items.push_back(i);
    return items;
}

// The routes a case runs on: each in turn over the seeds, so that every one
// meets every kind of case.
std::vector<tovi::Routes> all_routes() {
    std::vector<tovi::Routes> routes;
    for (tovi::Isa isa : testing_support::available_isas())
        for (tovi::WindowRoute window : {tovi::WindowRoute::automatic, tovi::WindowRoute::never, tovi::WindowRoute::always})
            routes.push_back({isa, tovi::RankRoute::automatic, window});
    routes.push_back({tovi::Isa::automatic, tovi::RankRoute::quicksort_only, tovi::WindowRoute::always});
    return routes;
}

std::vector<std::pair<std::string, Case>> cases() {
    std::vector<std::pair<std::string, Case>> out;
    for (std::uint64_t seed = 1; seed <= 500; ++seed)
        if (Case c = testing_support::random_case(seed);
            c.nitem >= 1 && c.nbhd >= 1 && c.nbhd <= 3 && c.xdim >= 1 && c.ydim >= 1 && c.nfrac >= 0)
            out.emplace_back("random seed " + std::to_string(seed), c);
    for (std::uint64_t seed = 1; seed <= 120; ++seed)
        out.emplace_back("tie-heavy seed " + std::to_string(seed), testing_support::tie_heavy_case(seed));
    return out;
}

// 700 items, 50 coordinates against 2, windows small enough for the
// selection: the route every call takes in the usual case, with an item of
// duplicates that it refuses.
Case wide_case(int metric, int complete) {
    Case c;
    c.nitem = 700;
    c.xdim = 50;
    c.ydim = 2;
    c.metric = metric;
    c.nbhd = 3;
    c.complete = complete;
    std::mt19937_64 g(700 + metric);
    std::normal_distribution<double> normal;
    for (int i = 0; i < c.nitem * c.xdim; ++i) c.x.push_back(normal(g));
    for (int i = 0; i < c.nitem * c.ydim; ++i) c.y.push_back(normal(g));
    for (int d = 0; d < c.xdim; ++d) c.x[5 + d * c.nitem] = c.x[6 + d * c.nitem];
    if (complete == 0) c.x[9] = c.y[c.nitem + 11] = -1e20;
    c.frac = {10.0 / 700, 5.0 / 700};
    c.nfrac = 2;
    return c;
}

void expect_same(const std::vector<double> &single, const double *many, const std::string &what) {
    for (std::size_t i = 0; i < single.size(); ++i)
        ASSERT_TRUE(same_bits(single[i], many[i]))
            << what << ": cell " << i << ": " << many[i] << " instead of " << single[i];
}

// tovi_score_embeddings against each embedding's tovi_score on routes.
void check_score(const Case &c, const Embeddings &e, int threads, const std::vector<int> *items,
                 const tovi::Routes &routes, const std::string &what, const tovi_representation *reference = nullptr) {
    const tovi_request q = request_for(c, threads, items, reference);
    const int nrow = items ? static_cast<int>(items->size()) : c.nitem;
    const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(c.nfrac);
    const int ne = static_cast<int>(e.reps.size());
    std::vector<double> many(cells * ne, -7.0);
    long long done = -1;
    tovi_request qm = q;
    qm.done = &done;
    ASSERT_EQ(tovi::score_embeddings_request(&qm, e.reps.data(), ne, c.frac.data(), c.nfrac, c.nbhd, many.data(), routes),
              TOVI_OK)
        << what;
    EXPECT_EQ(done, nrow) << what;
    for (int k = 0; k < ne; ++k) {
        tovi_request one = q;
        one.y = e.reps[static_cast<std::size_t>(k)];
        std::vector<double> single(cells, -7.0);
        ASSERT_EQ(tovi::score_request(&one, c.frac.data(), c.nfrac, c.nbhd, single.data(), routes), TOVI_OK) << what;
        expect_same(single, many.data() + static_cast<std::size_t>(k) * cells, what + ", embedding " + std::to_string(k));
    }
}

TEST(Embeddings, EachScoreIsItsOwnCallsOnEveryRouteAndThreadCount) {
    const std::vector<tovi::Routes> routes = all_routes();
    std::size_t turn = 0;
    for (const auto &[name, c] : cases()) {
        const Embeddings e = embeddings_for(c, turn);
        const std::vector<int> items = some_items(c.nitem);
        const tovi::Routes &r = routes[turn % routes.size()];
        check_score(c, e, 1 + static_cast<int>(turn % 3), turn % 2 ? &items : nullptr, r, name);
        ++turn;
    }
    // The reference under every metric, and as a matrix of dissimilarities.
    for (std::size_t m = 0; m < std::size(every_metric); ++m)
        for (int complete : {0, 1}) {
            const int metric = every_metric[m];
            const Case c = wide_case(1, complete);
            const Embeddings e = embeddings_for(c, static_cast<std::uint64_t>(metric));
            const std::vector<int> items = some_items(c.nitem);
            const tovi_representation reference{c.x.data(), TOVI_COORDINATES, c.xdim, metric};
            // A third of the routes for each metric, in turn (every route
            // meets several metrics); one thread for every item, or four for
            // a list, in turn.
            for (std::size_t at = 0; at < routes.size(); ++at) {
                if ((at + m + static_cast<std::size_t>(complete)) % 3 != 0) continue;
                const tovi::Routes &r = routes[at];
                const bool listed = (at + static_cast<std::size_t>(complete)) % 2 == 1;
                check_score(c, e, listed ? 4 : 1, listed ? &items : nullptr, r,
                            "700 items, metric " + std::to_string(metric) + ", isa " +
                                testing_support::isa_name(r.isa) + ", window route " +
                                std::to_string(static_cast<int>(r.window)),
                            &reference);
            }
        }
    const Case c = wide_case(1, 1);
    const Embeddings e = embeddings_for(c, 5);
    const tovi_representation matrix{e.values[4].data(), TOVI_SQUARE_BY_ROWS, 0, 0};
    for (const tovi::Routes &r : routes) check_score(c, e, 3, nullptr, r, "a matrix as the reference", &matrix);
}

// The quality measures likewise: sums added into, per-item values and,
// with labels, the hits.
void check_quality(const Case &c, const Embeddings &e, int threads, const std::vector<int> *items, int max_k,
                   const std::vector<int> &ks, bool labelled, const tovi::Routes &routes, const std::string &what) {
    const tovi_request q = request_for(c, threads, items);
    const int nrow = items ? static_cast<int>(items->size()) : c.nitem;
    const int nk = static_cast<int>(ks.size());
    const std::size_t sum_block = static_cast<std::size_t>(max_k) * TOVI_QUALITY_SUMS;
    const std::size_t item_block = static_cast<std::size_t>(nrow) * TOVI_QUALITY_PER_ITEM * nk;
    const std::size_t hit_block = static_cast<std::size_t>(max_k) * TOVI_HIT_CURVES;
    const std::size_t hit_item_block = static_cast<std::size_t>(nrow) * 2 * nk;
    const std::size_t ne = e.reps.size();
    std::vector<int> codes(static_cast<std::size_t>(c.nitem));
    for (int i = 0; i < c.nitem; ++i) codes[static_cast<std::size_t>(i)] = i % 4 == 3 ? TOVI_NO_LABEL : i % 3;
    std::vector<long long> sums(sum_block * ne, 5), hits(hit_block * ne, 3);
    std::vector<double> per_item(item_block * ne, -7.0), hit_items(hit_item_block * ne, -7.0);
    std::vector<tovi_class_labels> labels;
    for (std::size_t k = 0; k < ne; ++k)
        labels.push_back({codes.data(), hits.data() + k * hit_block, nk > 0 ? hit_items.data() + k * hit_item_block : nullptr});
    ASSERT_EQ(tovi::quality_embeddings_request(&q, e.reps.data(), static_cast<int>(ne), max_k, ks.data(), nk,
                                               sums.data(), nk > 0 ? per_item.data() : nullptr,
                                               labelled ? labels.data() : nullptr, routes),
              TOVI_OK)
        << what;
    for (std::size_t k = 0; k < ne; ++k) {
        const std::string which = what + ", embedding " + std::to_string(k);
        tovi_request one = q;
        one.y = e.reps[k];
        std::vector<long long> single_sums(sum_block, 5), single_hits(hit_block, 3);
        std::vector<double> single_items(item_block, -7.0), single_hit_items(hit_item_block, -7.0);
        const tovi_class_labels one_labels{codes.data(), single_hits.data(), nk > 0 ? single_hit_items.data() : nullptr};
        ASSERT_EQ(tovi::quality_request(&one, max_k, ks.data(), nk, single_sums.data(),
                                        nk > 0 ? single_items.data() : nullptr, routes,
                                        labelled ? &one_labels : nullptr),
                  TOVI_OK)
            << which;
        EXPECT_EQ(single_sums, std::vector<long long>(sums.begin() + static_cast<long>(k * sum_block),
                                                      sums.begin() + static_cast<long>((k + 1) * sum_block)))
            << which;
        expect_same(single_items, per_item.data() + k * item_block, which);
        if (labelled) {
            EXPECT_EQ(single_hits, std::vector<long long>(hits.begin() + static_cast<long>(k * hit_block),
                                                          hits.begin() + static_cast<long>((k + 1) * hit_block)))
                << which;
            expect_same(single_hit_items, hit_items.data() + k * hit_item_block, which + " (hits)");
        }
    }
}

TEST(Embeddings, EachQualityResultIsItsOwnCallsWithAndWithoutLabels) {
    const std::vector<tovi::Routes> routes = all_routes();
    std::size_t turn = 0;
    for (const auto &[name, c] : cases()) {
        if (c.nitem < 3) continue;
        const Embeddings e = embeddings_for(c, turn);
        const std::vector<int> items = some_items(c.nitem);
        // Whole curves, or a small max_k that the selection can serve.
        const int max_k = turn % 2 ? c.nitem - 2 : 1 + static_cast<int>(turn % 3) % (c.nitem - 2);
        const std::vector<int> ks = turn % 4 == 3 ? std::vector<int>{} : std::vector<int>{1, c.nitem - 2};
        check_quality(c, e, 1 + static_cast<int>(turn % 3), turn % 5 == 1 ? &items : nullptr, max_k, ks, turn % 3 == 0,
                      routes[turn % routes.size()], name);
        ++turn;
    }
    for (int complete : {0, 1}) {
        const Case c = wide_case(1, complete);
        const Embeddings e = embeddings_for(c, 11);
        const std::vector<int> items = some_items(c.nitem);
        // One thread, or three for a list, in turn; the whole curves rank
        // every row in full, so the window routes do not change their way.
        for (std::size_t at = 0; at < routes.size(); ++at) {
            const tovi::Routes &r = routes[at];
            const bool listed = (at + static_cast<std::size_t>(complete)) % 2 == 1;
            const std::string what = "700 items, isa " + std::string(testing_support::isa_name(r.isa)) +
                                     ", window route " + std::to_string(static_cast<int>(r.window));
            check_quality(c, e, listed ? 3 : 1, listed ? &items : nullptr, 10, {5, 10}, !listed, r, what);
            if (r.window == tovi::WindowRoute::automatic)
                check_quality(c, e, listed ? 1 : 3, nullptr, c.nitem - 2, {10}, listed, r, what + ", whole curves");
        }
    }
}

// Where the embeddings' own workers take tiles by blocks (forced here with
// short blocks, as rows of a million items take them), each pass goes to
// every embedding's worker in turn: the same bits, items done once.
TEST(Embeddings, TilesByBlocksGiveEachEmbeddingItsOwnCallsBits) {
    for (int complete : {0, 1}) {
        const Case c = wide_case(1, complete);
        const Embeddings e = embeddings_for(c, 3);
        const std::vector<int> items = some_items(c.nitem);
        for (tovi::Isa isa : testing_support::available_isas())
            for (std::size_t block : {std::size_t{8}, std::size_t{40}}) {
                tovi::Routes r{isa};
                r.entries_per_block = block;
                const std::string what = "tiles by blocks of " + std::to_string(block) + ", isa " +
                                         testing_support::isa_name(r.isa) + ", complete " + std::to_string(complete);
                check_score(c, e, complete ? 3 : 1, complete ? nullptr : &items, r, what);
                check_quality(c, e, complete ? 1 : 3, complete ? &items : nullptr, 10, {5, 10}, complete == 1, r, what);
            }
    }
}

// One embedding that its own call refuses refuses them all, with nothing
// written or added; so do no embeddings at all.
TEST(Embeddings, OneBadEmbeddingRefusesTheWholeCallWithoutWriting) {
    const Case c = wide_case(1, 1);
    const Embeddings good = embeddings_for(c, 1);
    const tovi_request q = request_for(c, 2, nullptr);
    struct Bad {
        const char *what;
        tovi_representation rep;
    };
    const Bad bad[] = {{"a layout not known", {c.y.data(), 9, 2, TOVI_EUCLIDEAN}},
                       {"a metric not known", {c.y.data(), TOVI_COORDINATES, 2, 99}},
                       {"a negative dimension", {c.y.data(), TOVI_COORDINATES, -1, TOVI_EUCLIDEAN}},
                       {"no values", {nullptr, TOVI_SQUARE, 0, 0}}};
    const std::size_t cells = static_cast<std::size_t>(c.nitem) * c.nfrac;
    for (const Bad &b : bad)
        for (std::size_t at : {std::size_t{0}, good.reps.size()}) {
            std::vector<tovi_representation> reps = good.reps;
            reps.insert(reps.begin() + static_cast<long>(at), b.rep);
            std::vector<double> score(cells * reps.size(), -7.0);
            EXPECT_EQ(tovi_score_embeddings(&q, reps.data(), static_cast<int>(reps.size()), c.frac.data(), c.nfrac,
                                            c.nbhd, score.data()),
                      TOVI_INVALID)
                << b.what;
            EXPECT_EQ(score, std::vector<double>(score.size(), -7.0)) << b.what;
            std::vector<long long> sums(static_cast<std::size_t>(10) * TOVI_QUALITY_SUMS * reps.size(), 5);
            EXPECT_EQ(tovi_quality_embeddings(&q, reps.data(), static_cast<int>(reps.size()), 10, nullptr, 0,
                                              sums.data(), nullptr, nullptr),
                      TOVI_INVALID)
                << b.what;
            EXPECT_EQ(sums, std::vector<long long>(sums.size(), 5)) << b.what;
        }
    std::vector<double> score(cells, -7.0);
    std::vector<long long> sums(10 * TOVI_QUALITY_SUMS, 5);
    for (int ne : {0, -1}) {
        EXPECT_EQ(tovi_score_embeddings(&q, good.reps.data(), ne, c.frac.data(), c.nfrac, c.nbhd, score.data()),
                  TOVI_INVALID);
        EXPECT_EQ(tovi_quality_embeddings(&q, good.reps.data(), ne, 10, nullptr, 0, sums.data(), nullptr, nullptr),
                  TOVI_INVALID);
    }
    EXPECT_EQ(tovi_score_embeddings(&q, nullptr, 1, c.frac.data(), c.nfrac, c.nbhd, score.data()), TOVI_INVALID);
    EXPECT_EQ(tovi_quality_embeddings(&q, nullptr, 1, 10, nullptr, 0, sums.data(), nullptr, nullptr), TOVI_INVALID);
    EXPECT_EQ(tovi_score_embeddings(nullptr, good.reps.data(), 1, c.frac.data(), c.nfrac, c.nbhd, score.data()),
              TOVI_INVALID);
    // A bad size or label is the single call's refusal too.
    const int too_large = c.nitem - 1;
    EXPECT_EQ(tovi_quality_embeddings(&q, good.reps.data(), 1, too_large, nullptr, 0, sums.data(), nullptr, nullptr),
              TOVI_INVALID);
    std::vector<int> codes(static_cast<std::size_t>(c.nitem), 0);
    codes[3] = -2;
    std::vector<long long> hits(20, 0);
    const tovi_class_labels labels[2] = {{codes.data(), hits.data(), nullptr}, {codes.data(), hits.data(), nullptr}};
    EXPECT_EQ(tovi_quality_embeddings(&q, good.reps.data(), 2, 10, nullptr, 0, sums.data(), nullptr, labels),
              TOVI_INVALID);
    EXPECT_EQ(sums, std::vector<long long>(sums.size(), 5));
}

TEST(Embeddings, CancelledBeforeTheStartLeavesNoResultInAnyBlock) {
    const Case c = wide_case(1, 1);
    const Embeddings e = embeddings_for(c, 2);
    tovi_request q = request_for(c, 3, nullptr);
    const int cancel = 1;
    q.cancel = &cancel;
    const std::size_t cells = static_cast<std::size_t>(c.nitem) * c.nfrac;
    std::vector<double> score(cells * e.reps.size(), -7.0);
    EXPECT_EQ(tovi_score_embeddings(&q, e.reps.data(), static_cast<int>(e.reps.size()), c.frac.data(), c.nfrac, c.nbhd,
                                    score.data()),
              TOVI_CANCELLED);
    for (double v : score) ASSERT_TRUE(std::isnan(v));
    std::vector<long long> sums(static_cast<std::size_t>(10) * TOVI_QUALITY_SUMS * e.reps.size(), 5);
    EXPECT_EQ(tovi_quality_embeddings(&q, e.reps.data(), static_cast<int>(e.reps.size()), 10, nullptr, 0, sums.data(),
                                      nullptr, nullptr),
              TOVI_CANCELLED);
    EXPECT_EQ(sums, std::vector<long long>(sums.size(), 5));
}

}  // namespace
