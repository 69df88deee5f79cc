// Several embeddings against one reference: one call of tovi_score_embeddings
// (and tovi_quality_embeddings) for E embeddings against one call of the
// single entry for one of them, and against E single calls, in alternating
// turns in this process so that the load of the machine weighs on all
// alike: every round's times, the fastest of each and their ratios.
//
//   tovi_embeddings_bench [--n N] [--embeddings E] [--k K] [--threads T] [--rounds R] [--related]
//
// The default: n = 5000, a 50-D reference against five 2-D embeddings,
// k = 10 near neighbours, one thread, five rounds. The embeddings are
// drawn independently; with --related they are one 2-D view of the
// reference (its first two coordinates) with noise of five sizes, as
// embeddings of the same data share many neighbours. The quality measures are
// timed for the whole curves (max_k = n - 2) and for max_k = k, with the
// per-item values at k.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tovi_ext.h"

namespace {

double seconds_of(const std::function<int()> &call) {
    const auto start = std::chrono::steady_clock::now();
    if (call() != TOVI_OK) {
        std::fprintf(stderr, "a call failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timed {
    const char *name;
    std::function<int()> call;
    std::vector<double> times;
};

// Rounds of every call in turn; then each call's times and fastest, and the
// ratio of each fastest to the first's.
void run(const char *title, std::vector<Timed> &calls, int rounds) {
    std::printf("%s\n", title);
    for (int r = 0; r < rounds; ++r)
        for (Timed &t : calls) t.times.push_back(seconds_of(t.call));
    const double base = *std::min_element(calls[0].times.begin(), calls[0].times.end());
    for (const Timed &t : calls) {
        const double best = *std::min_element(t.times.begin(), t.times.end());
        std::printf("  %-34s fastest %8.4f s  x%5.2f of one single call   rounds:", t.name, best, best / base);
        for (double s : t.times) std::printf(" %.4f", s);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv) {
    int n = 5000, ne = 5, k = 10, threads = 1, rounds = 5;
    bool related = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--n" && a + 1 < argc) n = std::atoi(argv[++a]);
        else if (arg == "--embeddings" && a + 1 < argc) ne = std::atoi(argv[++a]);
        else if (arg == "--k" && a + 1 < argc) k = std::atoi(argv[++a]);
        else if (arg == "--threads" && a + 1 < argc) threads = std::atoi(argv[++a]);
        else if (arg == "--rounds" && a + 1 < argc) rounds = std::atoi(argv[++a]);
        else if (arg == "--related") related = true;
        else {
            std::fprintf(stderr,
                         "usage: tovi_embeddings_bench [--n N] [--embeddings E] [--k K] [--threads T] [--rounds R] "
                         "[--related]\n");
            return 2;
        }
    }
    if (n < 4 || ne < 1 || k < 1 || k > n - 2 || threads < 1 || rounds < 1) {
        std::fprintf(stderr, "tovi_embeddings_bench: out of range\n");
        return 2;
    }
    const int xdim = 50, ydim = 2;
    std::mt19937_64 g(42);
    std::normal_distribution<double> normal;
    std::vector<double> x(static_cast<std::size_t>(n) * xdim);
    for (double &v : x) v = normal(g);
    std::vector<std::vector<double>> ys(static_cast<std::size_t>(ne), std::vector<double>(static_cast<std::size_t>(n) * ydim));
    std::vector<tovi_representation> reps;
    for (std::size_t e = 0; e < ys.size(); ++e) {
        std::vector<double> &y = ys[e];
        const double noise = 0.002 * static_cast<double>(e + 1);  // near the neighbours' spacing
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = related ? x[i] + noise * normal(g) : normal(g);
        reps.push_back({y.data(), TOVI_COORDINATES, ydim, TOVI_SQEUCLIDEAN});
    }
    tovi_request q{};
    q.nitem = n;
    q.x = {x.data(), TOVI_COORDINATES, xdim, TOVI_SQEUCLIDEAN};
    q.y = reps[0];
    q.complete = 1;
    q.threads = threads;
    std::printf("n = %d, %d-D reference, %d %sembeddings of %d-D, k = %d, %d thread(s), %d rounds\n", n, xdim, ne,
                related ? "related " : "", ydim, k, threads, rounds);

    const double frac = tovi_count_to_fraction(k, n);
    const std::size_t rows = static_cast<std::size_t>(n);
    std::vector<double> score(rows * static_cast<std::size_t>(ne));
    auto single_score = [&](int e) {
        tovi_request one = q;
        one.y = reps[static_cast<std::size_t>(e)];
        return tovi_score(&one, &frac, 1, TOVI_NEAR, score.data() + static_cast<std::size_t>(e) * rows);
    };
    std::vector<Timed> scores = {
        {"tovi_score, one embedding", [&] { return single_score(0); }, {}},
        {"tovi_score_embeddings, all", [&] {
             return tovi_score_embeddings(&q, reps.data(), ne, &frac, 1, TOVI_NEAR, score.data());
         }, {}},
        {"tovi_score once per embedding", [&] {
             int status = TOVI_OK;
             for (int e = 0; e < ne && status == TOVI_OK; ++e) status = single_score(e);
             return status;
         }, {}}};
    run("score (rank error), near, one size:", scores, rounds);

    for (const int max_k : {n - 2, k}) {
        const std::size_t block = static_cast<std::size_t>(max_k) * TOVI_QUALITY_SUMS;
        std::vector<long long> sums(block * static_cast<std::size_t>(ne));
        std::vector<double> per_item(rows * TOVI_QUALITY_PER_ITEM * static_cast<std::size_t>(ne));
        auto single_quality = [&](int e) {
            tovi_request one = q;
            one.y = reps[static_cast<std::size_t>(e)];
            return tovi_quality(&one, max_k, &k, 1, sums.data() + static_cast<std::size_t>(e) * block,
                                per_item.data() + static_cast<std::size_t>(e) * rows * TOVI_QUALITY_PER_ITEM);
        };
        std::vector<Timed> quality = {
            {"tovi_quality, one embedding", [&] { return single_quality(0); }, {}},
            {"tovi_quality_embeddings, all", [&] {
                 return tovi_quality_embeddings(&q, reps.data(), ne, max_k, &k, 1, sums.data(), per_item.data(),
                                                nullptr);
             }, {}},
            {"tovi_quality once per embedding", [&] {
                 int status = TOVI_OK;
                 for (int e = 0; e < ne && status == TOVI_OK; ++e) status = single_quality(e);
                 return status;
             }, {}}};
        const std::string title = "quality, max_k = " + std::to_string(max_k) + (max_k == n - 2 ? " (whole curves):" : ":");
        run(title.c_str(), quality, rounds);
    }
    return 0;
}
