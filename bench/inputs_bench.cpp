// The extension's inputs against qtovi's squared distance, side by side in
// one process: the cosine and Manhattan distances against the squared
// distance on the same coordinates, and a matrix of dissimilarities (square
// and condensed) against the 50-D coordinates it was made from. The cases
// run in turns, round after round, and each keeps its fastest round, so that
// the load of a shared machine weighs on all of them alike. One thread.
//
//   tovi_inputs_bench [--n N] [--rounds R]      (default n = 5000, 3 rounds)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "entry/item_loop.h"
#include "score/score_worker.h"
#include "dissimilarity/dissimilarity_matrix.h"
#include "dissimilarity/request_sides.h"

namespace {

using bench::same_bits;

struct Case {
    Case(std::string name_, tovi_representation x_, tovi_representation y_) : name(std::move(name_)), x(x_), y(y_) {}
    std::string name;
    tovi_representation x, y;
    double best = 0;
    std::vector<double> score;
};

const std::vector<double> frac = {0.01, 0.05, 0.1, 0.25};

double time_once(Case &c, int n) {
    std::vector<double> score(static_cast<std::size_t>(n) * frac.size(), 0.0);
    const auto start = std::chrono::steady_clock::now();
    const auto x = tovi::make_representation(c.x, n, 1, 1, tovi::Isa::automatic),
               y = tovi::make_representation(c.y, n, 1, 1, tovi::Isa::automatic);
    tovi::ScoreWorker worker(n, frac.data(), static_cast<int>(frac.size()), 3, score.data(), static_cast<std::size_t>(n),
                             false, tovi::Routes{});
    tovi::run_items(*x, *y, n, tovi::ItemList{nullptr, 0, n}, worker);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.score = std::move(score);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    int n = 5000, rounds = 3;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--n") == 0) n = std::atoi(argv[a + 1]);
        if (std::strcmp(argv[a], "--rounds") == 0) rounds = std::atoi(argv[a + 1]);
    }
    const int xdim = 50, ydim = 2;
    std::mt19937_64 g(42);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n) * xdim), y(static_cast<std::size_t>(n) * ydim);
    for (double &v : x) v = normal(g);
    for (double &v : y) v = normal(g);

    // The reference's squared distances as a matrix, from the module's own
    // rows, so that the matrix must give the coordinates' bits.
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> square(nn * nn), by_rows(nn * nn), condensed(tovi::condensed_size(n));
    {
        const auto rows = tovi::make_representation({x.data(), TOVI_COORDINATES, xdim, TOVI_SQEUCLIDEAN}, n, 1, 1,
                                                    tovi::Isa::automatic);
        std::vector<double> row(rows->row_stride());
        std::size_t k = 0;
        for (int j = 0; j < n; ++j) {
            rows->fill(&j, 1, row.data(), row.size());
            for (int i = 0; i < n; ++i) square[j + i * nn] = by_rows[j * nn + i] = row[i];
            for (int i = j + 1; i < n; ++i) condensed[k++] = row[i];
        }
    }
    const auto coords = [&](const std::vector<double> &m, int dim, int metric) {
        return tovi_representation{m.data(), TOVI_COORDINATES, dim, metric};
    };
    std::vector<Case> cases = {
        {"squared distance 50/2", coords(x, xdim, TOVI_SQEUCLIDEAN), coords(y, ydim, TOVI_SQEUCLIDEAN)},
        {"cosine 50/2", coords(x, xdim, TOVI_COSINE), coords(y, ydim, TOVI_COSINE)},
        {"Manhattan 50/2", coords(x, xdim, TOVI_MANHATTAN), coords(y, ydim, TOVI_MANHATTAN)},
        {"square matrix / 2", {square.data(), TOVI_SQUARE, 0, 0}, coords(y, ydim, TOVI_SQEUCLIDEAN)},
        {"square matrix by rows / 2", {by_rows.data(), TOVI_SQUARE_BY_ROWS, 0, 0}, coords(y, ydim, TOVI_SQEUCLIDEAN)},
        {"condensed matrix / 2", {condensed.data(), TOVI_CONDENSED, 0, 0}, coords(y, ydim, TOVI_SQEUCLIDEAN)},
    };
    for (int r = 0; r < rounds; ++r)
        for (Case &c : cases) {
            const double s = time_once(c, n);
            if (r == 0 || s < c.best) c.best = s;
        }
    std::printf("n=%d, reference 50-D (or its squared distances as a matrix), embedding 2-D, nbhd 3, one thread;\n"
                "fastest of %d rounds taken in turns; ratio = time / the squared distance's time\n",
                n, rounds);
    std::printf("%-27s %10s %8s %s\n", "case", "seconds", "ratio", "bits");
    for (const Case &c : cases)
        std::printf("%-27s %10.4f %8.3f %s\n", c.name.c_str(), c.best, c.best / cases[0].best,
                    c.name.find("matrix") != std::string::npos
                        ? (same_bits(c.score, cases[0].score) ? "same as the coordinates" : "DIFFERENT")
                        : "");
    return 0;
}
