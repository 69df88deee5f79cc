// The quality measures (every K's curves and the per-item values at two
// sizes) against qtovi on the same data, and the same call with class
// labels (the neighbourhood hit: 10 classes, one item in 20 unlabelled), one right after the other in this
// process so that the load of the machine weighs on both alike: the fastest
// of a few calls of each, their ratio, and the working memory of one call
// (bytes from the allocator at the peak, inputs and outputs aside).
//
//   tovi_quality_bench [--n N] [--threads T] [--repeats R] [--quality-only]
//                      [--max-k K --items M]
//
// The default is n = 5000, 50-D against 2-D, one thread, three rounds, every
// K. --max-k K takes the curves up to K and the per-item values at
// min(10, K) alone; --items M the first M items alone (with --max-k 10 at
// n = 10^6: the selection's tiles by blocks, per pair).
// --quality-only skips qtovi (for large n, where the process's peak
// resident size is printed too).
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "tovi.h"
#include "tovi_ext.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
    int n = 5000, threads = 1, repeats = 3, asked_max_k = 0, items = 0;
    bool quality_only = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--n" && a + 1 < argc) n = std::atoi(argv[++a]);
        else if (arg == "--threads" && a + 1 < argc) threads = std::atoi(argv[++a]);
        else if (arg == "--repeats" && a + 1 < argc) repeats = std::atoi(argv[++a]);
        else if (arg == "--quality-only") quality_only = true;
        else if (arg == "--max-k" && a + 1 < argc) asked_max_k = std::atoi(argv[++a]);
        else if (arg == "--items" && a + 1 < argc) items = std::atoi(argv[++a]);
        else {
            std::fprintf(stderr, "usage: tovi_quality_bench [--n N] [--threads T] [--repeats R] [--quality-only] "
                                 "[--max-k K] [--items M]\n");
            return 2;
        }
    }
    const int xdim = 50, ydim = 2, metric = 1, nbhd = 3, complete = 1;
    std::vector<double> x(static_cast<std::size_t>(n) * xdim), y(static_cast<std::size_t>(n) * ydim);
    std::mt19937_64 g(42);
    std::normal_distribution<double> normal;
    for (double &v : x) v = normal(g);
    for (double &v : y) v = normal(g);
    const std::vector<double> frac = {0.01, 0.05, 0.1, 0.25};
    const int nfrac = static_cast<int>(frac.size());
    const int max_k = asked_max_k > 0 ? std::min(asked_max_k, n - 2) : n - 2;
    const std::vector<int> ks =
        asked_max_k > 0 ? std::vector<int>{std::min(10, max_k)} : std::vector<int>{10, std::min(100, n - 2)};
    const int rows = items > 0 ? std::min(items, n) : n;
    std::vector<int> listed(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) listed[static_cast<std::size_t>(i)] = i;
    const int nk = static_cast<int>(ks.size());

    tovi_request q{};
    q.nitem = n;
    q.x = {x.data(), TOVI_COORDINATES, xdim, metric};
    q.y = {y.data(), TOVI_COORDINATES, ydim, metric};
    q.complete = complete;
    q.threads = threads;
    if (items > 0) {
        q.items = listed.data();
        q.nlisted = rows;
        quality_only = true;
    }
    std::vector<long long> sums(TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k));
    std::vector<double> per_item(static_cast<std::size_t>(rows) * TOVI_QUALITY_PER_ITEM * nk),
        curves(TOVI_QUALITY_CURVES * static_cast<std::size_t>(max_k));
    std::vector<double> score(static_cast<std::size_t>(n) * nfrac);
    std::vector<int> codes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) codes[static_cast<std::size_t>(i)] = i % 20 == 7 ? TOVI_NO_LABEL : static_cast<int>(g() % 10);
    std::vector<long long> hits(TOVI_HIT_CURVES * static_cast<std::size_t>(max_k));
    std::vector<double> hit_per_item(static_cast<std::size_t>(rows) * TOVI_HIT_CURVES * nk);
    const tovi_class_labels labels{codes.data(), hits.data(), hit_per_item.data()};

    std::printf("n = %d, %d-D against %d-D, squared distance, %d thread(s)\n", n, xdim, ydim, threads);
    double best_q = 0, best_s = 0;
    std::size_t bytes_q = 0, bytes_s = 0, bytes_l = 0;
    double best_l = 0;
    double auc = 0;
    for (int r = 0; r < repeats; ++r) {
        if (!quality_only) {
            std::fill(score.begin(), score.end(), 0.0);
            bench::reset_peak();
            const auto start = std::chrono::steady_clock::now();
            qtovi(x.data(), y.data(), &n, &xdim, &ydim, frac.data(), &nfrac, &metric, &nbhd, &complete, score.data());
            const double s = seconds_since(start);
            bytes_s = bench::peak_bytes();
            if (r == 0 || s < best_s) best_s = s;
        }
        std::fill(sums.begin(), sums.end(), 0);
        bench::reset_peak();
        const auto start = std::chrono::steady_clock::now();
        const int status = tovi_quality(&q, max_k, ks.data(), nk, sums.data(), per_item.data());
        auc = tovi_quality_curves(n, max_k, sums.data(), curves.data());
        const double s = seconds_since(start);
        bytes_q = bench::peak_bytes();
        if (status != TOVI_OK) {
            std::fprintf(stderr, "tovi_quality returned %d\n", status);
            return 1;
        }
        if (r == 0 || s < best_q) best_q = s;

        std::fill(sums.begin(), sums.end(), 0);
        std::fill(hits.begin(), hits.end(), 0);
        bench::reset_peak();
        const auto labelled_start = std::chrono::steady_clock::now();
        const int labelled_status = tovi_quality_labelled(&q, max_k, ks.data(), nk, sums.data(), per_item.data(), &labels);
        tovi_quality_curves(n, max_k, sums.data(), curves.data());
        const double l = seconds_since(labelled_start);
        bytes_l = bench::peak_bytes();
        if (labelled_status != TOVI_OK) {
            std::fprintf(stderr, "tovi_quality_labelled returned %d\n", labelled_status);
            return 1;
        }
        if (r == 0 || l < best_l) best_l = l;
    }
    if (!quality_only)
        std::printf("qtovi (fractions 0.01 0.05 0.1 0.25, near or far): %.3f s, %zu bytes of working memory\n", best_s,
                    bytes_s);
    std::printf("quality (%d K, per item at k = %d%s, %d items):        %.3f s, %zu bytes of working memory\n", max_k,
                ks[0], nk > 1 ? (", " + std::to_string(ks[1])).c_str() : "", rows, best_q, bytes_q);
    if (rows < n)
        std::printf("per pair: %.3f ns\n", best_q * 1e9 / (static_cast<double>(rows) * n));
    std::printf("quality with labels (the neighbourhood hit too): %.3f s, %zu bytes of working memory\n", best_l,
                bytes_l);
    if (!quality_only) std::printf("ratio quality / qtovi: %.3f\n", best_q / best_s);
    std::printf("ratio with labels / without: %.3f\n", best_l / best_q);
    if (max_k >= 10)
        std::printf("T(10) = %.6f, C(10) = %.6f, AUC = %.6f; peak resident size %ld KiB\n", curves[9],
                    curves[max_k + 9], auc, peak_resident_kib());
    return 0;
}
