// tovi_score against the literal implementation, bit for bit: every item or
// a list of them in any order, on any number of threads, tied data included
// (where the sort's order of equal entries decides the ranks); its statuses,
// its cancel flag and its done counter; and the per-item loop's own promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "entry/item_loop.h"
#include "reference/literal_qtovi.h"
#include "support/random_case.h"
#include "tovi_ext.h"

namespace {

using testing_support::Case;

// qtovi's result for the case from a zero-filled score, the cells that
// tovi_score writes.
std::vector<double> expected_for(Case c) {
    std::fill(c.score.begin(), c.score.end(), 0.0);
    return testing_support::run(oracle::literal_qtovi, c);
}

// Metrics other than 1 and 2 are all qtovi's inner product: the code the
// extension module names for it.
int ext_metric(int metric) { return metric == 1 || metric == 2 ? metric : TOVI_INNER; }

tovi_request request_for(const Case &c, int threads, const std::vector<int> *items = nullptr) {
    tovi_request q{};
    q.nitem = c.nitem;
    q.x = {c.x.data(), TOVI_COORDINATES, c.xdim, ext_metric(c.metric)};
    q.y = {c.y.data(), TOVI_COORDINATES, c.ydim, ext_metric(c.metric)};
    q.complete = c.complete;
    if (items) {
        q.items = items->data();
        q.nlisted = static_cast<int>(items->size());
    }
    q.threads = threads;
    return q;
}

// Cases the entry serves (qtovi's neighbourhood codes, one item or more),
// with a label that replays each.
std::vector<std::pair<std::string, Case>> servable_cases() {
    std::vector<std::pair<std::string, Case>> cases;
    for (std::uint64_t seed = 1; seed <= 1500; ++seed)
        if (Case c = testing_support::random_case(seed); c.nitem >= 1 && c.nbhd >= 1 && c.nbhd <= 3 && c.xdim >= 0 &&
                                                          c.ydim >= 0 && c.nfrac >= 0)
            cases.emplace_back("random seed " + std::to_string(seed), c);
    for (std::uint64_t seed = 1; seed <= 300; ++seed)
        cases.emplace_back("tie-heavy seed " + std::to_string(seed), testing_support::tie_heavy_case(seed));
    return cases;
}

// A few hundred items on a grid, with duplicates: several chunks per thread,
// rows of many ties.
Case grid_case(int nitem, int metric, int complete) {
    Case c;
    c.nitem = nitem;
    c.xdim = 5;
    c.ydim = 2;
    c.metric = metric;
    c.nbhd = 3;
    c.complete = complete;
    std::mt19937_64 g(nitem * 31 + metric);
    for (int i = 0; i < nitem * c.xdim; ++i) c.x.push_back(std::uniform_int_distribution<int>(0, 3)(g));
    for (int i = 0; i < nitem * c.ydim; ++i) c.y.push_back(std::uniform_int_distribution<int>(0, 4)(g) * 0.5);
    if (complete == 0) c.x[7] = c.y[nitem + 3] = -1e20;
    c.frac = {0.01, 0.1, 0.5};
    c.nfrac = 3;
    c.score.assign(static_cast<std::size_t>(nitem) * c.nfrac, 0.0);
    return c;
}

std::vector<double> score_of(const tovi_request &q, const Case &c, int nrow, int *status) {
    std::vector<double> score(static_cast<std::size_t>(nrow) * c.nfrac, -7.0);  // written, never accumulated
    *status = tovi_score(&q, c.frac.data(), c.nfrac, c.nbhd, score.data());
    return score;
}

// Row r of the result against row items[r] of the full result.
void expect_rows(const std::vector<double> &full, const std::vector<double> &got, const Case &c,
                 const std::vector<int> &items, const std::string &what) {
    const std::size_t nrow = items.size();
    for (int k = 0; k < c.nfrac; ++k)
        for (std::size_t r = 0; r < nrow; ++r)
            ASSERT_TRUE(testing_support::same_bits(full[items[r] + static_cast<std::size_t>(k) * c.nitem], got[r + k * nrow]))
                << what << ": row " << r << " (item " << items[r] << "), fraction " << k << ": "
                << got[r + k * nrow] << " instead of " << full[items[r] + static_cast<std::size_t>(k) * c.nitem];
}

TEST(ExtScore, EveryItemOnAnyNumberOfThreadsIsTheLiteralResult) {
    int threads = 0;
    for (const auto &[label, c] : servable_cases()) {
        threads = threads % 5 + 1;
        const tovi_request q = request_for(c, threads);
        int status = -1;
        const std::vector<double> got = score_of(q, c, c.nitem, &status);
        ASSERT_EQ(status, TOVI_OK) << label;
        ASSERT_EQ(testing_support::first_difference(expected_for(c), got), -1)
            << label << ", " << threads << " threads: " << c.describe();
    }
}

// Random lists in random order, from one item to all of them reversed.
TEST(ExtScore, ListedItemsGetTheRowsOfTheFullResult) {
    std::mt19937_64 g(1412);
    for (const auto &[label, c] : servable_cases()) {
        const std::vector<double> full = expected_for(c);
        std::vector<int> items(c.nitem);
        std::iota(items.begin(), items.end(), 0);
        std::shuffle(items.begin(), items.end(), g);
        items.resize(std::uniform_int_distribution<int>(1, c.nitem)(g));
        const int threads = std::uniform_int_distribution<int>(1, 6)(g);
        const tovi_request q = request_for(c, threads, &items);
        int status = -1;
        const std::vector<double> got = score_of(q, c, static_cast<int>(items.size()), &status);
        ASSERT_EQ(status, TOVI_OK) << label;
        expect_rows(full, got, c, items, label + ", " + std::to_string(items.size()) + " items on " +
                                             std::to_string(threads) + " threads");
    }
}

// Large enough that every thread takes several chunks, with ties in every
// row: the full call and lists on 1 .. 16 threads.
TEST(ExtScore, ChunksOverManyThreadsOnTiedDataAreTheLiteralResult) {
    std::mt19937_64 g(99);
    for (int metric : {1, 2, 3})
        for (int complete : {1, 0}) {
            const Case c = grid_case(metric == 1 ? 700 : 301, metric, complete);
            const std::vector<double> full = expected_for(c);
            std::vector<int> all(c.nitem), reversed(c.nitem), sample(c.nitem);
            std::iota(all.begin(), all.end(), 0);
            std::reverse_copy(all.begin(), all.end(), reversed.begin());
            std::iota(sample.begin(), sample.end(), 0);
            std::shuffle(sample.begin(), sample.end(), g);
            sample.resize(c.nitem / 3);
            for (int threads : {1, 2, 3, 7, 16}) {
                const std::string what = "metric " + std::to_string(metric) + ", complete " + std::to_string(complete) +
                                         ", " + std::to_string(threads) + " threads";
                int status = -1;
                ASSERT_EQ(testing_support::first_difference(full, score_of(request_for(c, threads), c, c.nitem, &status)), -1) << what;
                ASSERT_EQ(status, TOVI_OK);
                for (const std::vector<int> *items : {&reversed, &sample}) {
                    const std::vector<double> got = score_of(request_for(c, threads, items), c, items->size(), &status);
                    ASSERT_EQ(status, TOVI_OK);
                    expect_rows(full, got, c, *items, what);
                }
            }
        }
}

// Each fault alone on an otherwise good request.
TEST(ExtScore, RequestsThatCannotBeServedAreRefusedWithoutWriting) {
    const Case c = grid_case(40, 1, 1);
    const std::vector<int> twice = {3, 9, 3}, below = {0, -1}, beyond = {39, 40};
    struct Fault {
        const char *what;
        void (*spoil)(tovi_request &, const std::vector<int> &, const std::vector<int> &, const std::vector<int> &);
        int nbhd;
        bool no_frac;
    };
    const Fault faults[] = {
        {"an item listed twice", [](tovi_request &q, auto &t, auto &, auto &) { q.items = t.data(); q.nlisted = 3; }, 1, false},
        {"an item below 0", [](tovi_request &q, auto &, auto &b, auto &) { q.items = b.data(); q.nlisted = 2; }, 1, false},
        {"an item at nitem", [](tovi_request &q, auto &, auto &, auto &e) { q.items = e.data(); q.nlisted = 2; }, 1, false},
        {"a negative count of items", [](tovi_request &q, auto &t, auto &, auto &) { q.items = t.data(); q.nlisted = -1; }, 1, false},
        {"no threads", [](tovi_request &q, auto &, auto &, auto &) { q.threads = 0; }, 1, false},
        {"no items", [](tovi_request &q, auto &, auto &, auto &) { q.nitem = 0; }, 1, false},
        // More rows than the sort's work stack holds: a status where qtovi
        // would end the process (the values are not read).
        {"2^28 items, one more than tovi_max_items()",
         [](tovi_request &q, auto &, auto &, auto &) { q.nitem = 1 << 28; }, 1, false},
        {"an unknown layout", [](tovi_request &q, auto &, auto &, auto &) { q.x.layout = 7; }, 1, false},
        {"metric 8", [](tovi_request &q, auto &, auto &, auto &) { q.x.metric = 8; }, 1, false},
        {"metric 0", [](tovi_request &q, auto &, auto &, auto &) { q.y.metric = 0; }, 1, false},
        {"negative dimensions", [](tovi_request &q, auto &, auto &, auto &) { q.x.dim = -1; }, 1, false},
        {"no coordinates given", [](tovi_request &q, auto &, auto &, auto &) { q.y.values = nullptr; }, 1, false},
        {"neighbourhood 0", [](tovi_request &, auto &, auto &, auto &) {}, 0, false},
        {"neighbourhood 4", [](tovi_request &, auto &, auto &, auto &) {}, 4, false},
        {"fractions missing", [](tovi_request &, auto &, auto &, auto &) {}, 1, true},
    };
    for (const Fault &f : faults) {
        tovi_request q = request_for(c, 2);
        f.spoil(q, twice, below, beyond);
        long long done = 12345;
        q.done = &done;
        std::vector<double> score(static_cast<std::size_t>(c.nitem) * c.nfrac, -7.0);
        EXPECT_EQ(tovi_score(&q, f.no_frac ? nullptr : c.frac.data(), c.nfrac, f.nbhd, score.data()), TOVI_INVALID)
            << f.what;
        EXPECT_TRUE(std::all_of(score.begin(), score.end(), [](double v) { return v == -7.0; })) << f.what;
        EXPECT_EQ(done, 0) << f.what;
    }
    EXPECT_EQ(tovi_score(nullptr, c.frac.data(), c.nfrac, 1, nullptr), TOVI_INVALID);
}

// Coordinates as a Dask worker receives them, at an odd address: read as
// they are, with the bits of aligned ones.
TEST(ExtScore, CoordinatesAtAnyAddressGiveTheSameBits) {
    const Case c = grid_case(50, 2, 0);
    const std::vector<double> full = expected_for(c);
    for (std::size_t shift : {1u, 3u, 7u}) {
        std::vector<unsigned char> xbytes(c.x.size() * sizeof(double) + 8), ybytes(c.y.size() * sizeof(double) + 8);
        std::memcpy(xbytes.data() + shift, c.x.data(), c.x.size() * sizeof(double));
        std::memcpy(ybytes.data() + shift, c.y.data(), c.y.size() * sizeof(double));
        tovi_request q = request_for(c, 2);
        q.x.values = reinterpret_cast<const double *>(xbytes.data() + shift);
        q.y.values = reinterpret_cast<const double *>(ybytes.data() + shift);
        int status = -1;
        EXPECT_EQ(testing_support::first_difference(full, score_of(q, c, c.nitem, &status)), -1) << "shift " << shift;
        EXPECT_EQ(status, TOVI_OK);
    }
}

TEST(ExtScore, AnEmptyListIsAResultOfNoRows) {
    const Case c = grid_case(20, 1, 1);
    const std::vector<int> none;
    static const int unused = 0;
    tovi_request q = request_for(c, 3, &none);
    q.items = &unused;  // a list, of no items
    q.nlisted = 0;
    long long done = 5;
    q.done = &done;
    EXPECT_EQ(tovi_score(&q, c.frac.data(), c.nfrac, c.nbhd, nullptr), TOVI_OK);
    EXPECT_EQ(done, 0);
}

TEST(ExtScore, CancelledBeforeTheStartGivesNoResult) {
    const Case c = grid_case(300, 1, 1);
    tovi_request q = request_for(c, 4);
    const int cancel = 1;
    long long done = -1;
    q.cancel = &cancel;
    q.done = &done;
    int status = -1;
    const std::vector<double> got = score_of(q, c, c.nitem, &status);
    EXPECT_EQ(status, TOVI_CANCELLED);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](double v) { return std::isnan(v); }));
}

// The count rises to the number of rows and is read, atomically, by
// another thread while the workers raise it.
TEST(ExtScore, DoneCounterRisesToTheRowsAsAnotherThreadWatches) {
    const Case c = grid_case(700, 1, 1);
    std::vector<int> items(500);
    std::iota(items.begin(), items.end(), 100);
    tovi_request q = request_for(c, 4, &items);
    long long done = -1;
    q.done = &done;
    std::atomic<bool> finished{false};
    std::vector<long long> seen;
    std::thread watcher([&] {
        while (!finished.load())
            seen.push_back(std::atomic_ref<long long>(done).load(std::memory_order_relaxed));
    });
    int status = -1;
    score_of(q, c, 500, &status);
    finished = true;
    watcher.join();
    EXPECT_EQ(status, TOVI_OK);
    EXPECT_EQ(done, 500);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](long long v) { return v >= -1 && v <= 500; }));
}

// Hosts show these: each status its own text, and any other code one too.
TEST(ExtScore, EveryStatusHasItsOwnText) {
    std::set<std::string> texts;
    for (int s : {0, 1, 2, 3, 99, -1}) texts.insert(tovi_status_text(s));
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts.count(""), 0u);
}

// --- the per-item loop ------------------------------------------------------

// Sets the cancel flag on its `at`-th item, and counts its items.
struct CancellingWorker final : tovi::ItemWorker {
    CancellingWorker(int at, int *flag) : tovi::ItemWorker(tovi::Routes{}), at(at), flag(flag) {}
    void item(int, int, double *, double *, tovi::RowRanker &) override {
        if (++seen == at) __atomic_store_n(flag, 1, __ATOMIC_RELAXED);
    }
    int at, seen = 0;
    int *flag;
};

// A flag set during the call stops every thread at the end of its pass; set
// while the last item is handled, it cancels nothing.
TEST(ItemLoop, CancelStopsTheThreadsWithinAPassAndALateFlagCancelsNothing) {
    const Case c = grid_case(2000, 1, 1);
    const tovi::CoordinatePanels x(c.x.data(), c.nitem, c.xdim, 1, 1, 1, tovi::Isa::automatic),
        y(c.y.data(), c.nitem, c.ydim, 1, 1, 1, tovi::Isa::automatic);
    struct Trial {
        int threads, cancel_at;
        tovi::LoopEnd end;
        int most_seen;
    };
    // One thread: the 20th item is in the third pass, which it finishes.
    // Several, each cancelling at its third item: when the first of them
    // sets the flag, every other is still in its first pass.
    const Trial trials[] = {
        {1, 20, tovi::LoopEnd::cancelled, 24},
        {4, 3, tovi::LoopEnd::cancelled, 4 * tovi::items_per_pass},
        {1, 2000, tovi::LoopEnd::complete, 2000},
        {3, 0, tovi::LoopEnd::complete, 2000},
    };
    for (const Trial &t : trials) {
        int flag = 0;
        std::vector<CancellingWorker> workers;
        for (int k = 0; k < t.threads; ++k) workers.emplace_back(t.cancel_at, &flag);
        std::vector<tovi::ItemWorker *> pointers;
        for (auto &w : workers) pointers.push_back(&w);
        long long done = 0;
        const tovi::LoopEnd end =
            tovi::run_items_on_threads(x, y, c.nitem, tovi::ItemList{nullptr, 0, c.nitem}, pointers, {&flag, &done});
        int seen = 0;
        for (auto &w : workers) seen += w.seen;
        EXPECT_EQ(end, t.end) << t.threads << " threads, flag at " << t.cancel_at;
        EXPECT_EQ(seen, done);
        if (t.end == tovi::LoopEnd::complete) EXPECT_EQ(seen, c.nitem);
        else EXPECT_LE(seen, t.most_seen) << t.threads << " threads";
    }
}

}  // namespace
