// Times rank_row alone on rows of one kind, for the ranking's thresholds: a
// threshold is measured by building this program once with each value of
// the constant and running the builds in turns on the same rows (the same
// seed), comparing their times as ratios.
//
//   tovi_rank_bench KIND N ROWS REPEATS
//     KIND: dist50, dist2 (squared distances of normal 50-D or 2-D points to
//     one of them: distinct values), levelsK (K distinct values in random
//     order), crowdK (all but 400 entries K units in the last place apart,
//     in one place of the radix sort's scale; 400 entries spread far above)
//
// It prints the time per entry (the copy of each row included), the fastest
// of REPEATS passes over the ROWS rows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ranking/routes.h"
#include "ranking/row_ranker.h"

namespace {

std::vector<double> make_row(const std::string &kind, int n, std::mt19937_64 &g) {
    std::normal_distribution<double> normal;
    std::vector<double> row(static_cast<std::size_t>(n));
    if (kind == "dist50" || kind == "dist2") {
        const int dim = kind == "dist50" ? 50 : 2;
        std::vector<double> p(static_cast<std::size_t>(dim));
        for (double &v : p) v = normal(g);
        for (double &e : row) {
            double s = 0;
            for (int k = 0; k < dim; ++k) {
                const double d = normal(g) - p[static_cast<std::size_t>(k)];
                s = s + d * d;
            }
            e = s;
        }
    } else if (kind.rfind("levels", 0) == 0) {
        std::uniform_int_distribution<int> level(0, std::max(1, std::atoi(kind.c_str() + 6)) - 1);
        for (double &e : row) e = 1.0 + 0.37 * level(g);
    } else if (kind.rfind("crowd", 0) == 0) {
        std::uniform_int_distribution<int> steps(0, std::max(1, std::atoi(kind.c_str() + 5)) - 1);
        std::uniform_real_distribution<double> far(2.0, 1000.0);
        for (double &e : row) {
            double v = 1.0;
            for (int s = steps(g); s > 0; --s) v = std::nextafter(v, 2.0);
            e = v;
        }
        for (int i = 0; i < 400 && i < n; ++i) row[static_cast<std::size_t>((i * 7919) % n)] = far(g);
    } else {
        return {};
    }
    return row;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tovi_rank_bench KIND N ROWS REPEATS\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int n = std::atoi(argv[2]), rows = std::atoi(argv[3]), repeats = std::atoi(argv[4]);
    if (n < 1 || rows < 1 || repeats < 1) return 2;
    std::mt19937_64 g(42);
    std::vector<std::vector<double>> data;
    for (int r = 0; r < rows; ++r) {
        data.push_back(make_row(kind, n, g));
        if (data.back().empty()) {
            std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
            return 2;
        }
    }
    tovi::RankWork work(n, tovi::Routes{});
    std::vector<double> row(static_cast<std::size_t>(n));
    std::vector<int> rank(static_cast<std::size_t>(n));
    long long sum = 0;  // keeps the ranks live
    double best = 0;
    for (int k = 0; k < repeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::vector<double> &d : data) {
            std::copy(d.begin(), d.end(), row.begin());
            tovi::rank_row(n, row.data(), work, rank.data());
            sum += rank[static_cast<std::size_t>(n / 2)];
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (k == 0 || s < best) best = s;
    }
    std::printf("%.3f ns per entry (check %lld)\n", best * 1e9 / (static_cast<double>(rows) * n), sum);
    return 0;
}
