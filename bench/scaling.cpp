// How one call scales over threads, side by side in one run, on the same
// data: tovi_score on its own threads (one shared copy of the inputs,
// items taken in chunks from one counter), and the split into contiguous
// ranges that hosts made before it, each thread calling qtovi_range with its
// own copy of both matrices. Wall times are taken round-robin over the
// routes and thread counts, so that drift in the machine's load falls on
// all of them alike; the ratios are medians against one thread of the same
// route in the same run. Every run's result is checked against the first
// bit for bit.
//
// Working memory is the peak of bytes obtained from the allocator during a
// call (operator new and malloc of the code linked in), beyond what was in
// use before it; per extra thread it is (peak at t threads - peak at one
// thread) / (t - 1), printed also per item (bytes / n).
//
// --items M scores only items 0 .. M-1 of the n (still ranked against all
// n). Every item costs the same, so the time for all n items is the
// measured time times n / M: that projection is printed, and labelled as
// one, so that a large n can be sized without a long run.
//
//   tovi_scaling [--n 4000] [--items M] [--xdim 50] [--ydim 2] [--frac 0.05]
//                [--threads 1,2,4,8] [--repeats 3] [--routes score,ranges]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "counting_allocator.h"
#include "tovi_ext.h"
#include "tovi_parallel.hpp"
#include "tovi_range.h"

namespace {

struct Options {
    int n = 4000, items = 0, xdim = 50, ydim = 2, repeats = 3;  // items 0: all n
    double frac = 0.05;
    std::vector<int> threads;
    std::vector<std::string> routes = {"score", "ranges"};
};

Options parse(int argc, char **argv) {
    Options o;
    const bench::CommandLine c("tovi_scaling",
                               "[--n N] [--items M] [--xdim D] [--ydim D] [--frac F] [--threads 1,2,4] "
                               "[--repeats R] [--routes score,ranges]");
    c.each_option(argc, argv, [&](const std::string &flag, const char *value) {
        if (flag == "--n") o.n = c.positive(value);
        else if (flag == "--items") o.items = c.positive(value);
        else if (flag == "--xdim") o.xdim = c.positive(value);
        else if (flag == "--ydim") o.ydim = c.positive(value);
        else if (flag == "--repeats") o.repeats = c.positive(value);
        else if (flag == "--frac") {
            o.frac = std::strtod(value, nullptr);
            if (!(o.frac > 0 && o.frac <= 1)) c.fail("--frac must lie in (0, 1]");
        } else if (flag == "--threads") {
            c.positive_list(value, o.threads);
        } else if (flag == "--routes") {
            o.routes.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                if (item != "score" && item != "ranges") c.fail("--routes takes score and ranges");
                o.routes.push_back(item);
            }
        } else {
            return false;
        }
        return true;
    });
    if (o.threads.empty()) {
        const int cores = std::max(1u, std::thread::hardware_concurrency());
        for (int t = 1; t < cores; t *= 2) o.threads.push_back(t);
        o.threads.push_back(cores);
    }
    if (o.items > o.n) c.fail("--items must not exceed --n");
    if (std::find(o.threads.begin(), o.threads.end(), 1) == o.threads.end()) o.threads.insert(o.threads.begin(), 1);
    return o;
}

// Items 0 .. items-1 only, split as score_in_parallel splits 0 .. nitem.
void score_in_ranges(const double *x, const double *y, const int *n, const int *xdim, const int *ydim,
                     const double *frac, const int *nfrac, const int *metric, const int *nbhd, const int *complete,
                     int items, double *score, int jobs) {
    const int pieces = std::min(jobs, items);
    auto run = [&](int p) {
        const int first = tovi::range_start(items, pieces, p), last = tovi::range_start(items, pieces, p + 1);
        qtovi_range(x, y, n, xdim, ydim, frac, nfrac, metric, nbhd, complete, &first, &last, score);
    };
    std::vector<std::thread> threads;
    for (int p = 1; p < pieces; ++p) threads.emplace_back(run, p);
    run(0);
    for (std::thread &t : threads) t.join();
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse(argc, argv);
    const int n = o.n, items = o.items ? o.items : o.n, xdim = o.xdim, ydim = o.ydim, nfrac = 1, metric = 1, nbhd = 1,
              complete = 1;

    // High-dimensional data and a noisy 2-D-like view of its first coordinates.
    const auto [x, y] = bench::noisy_view(n, xdim, ydim);
    const double frac = o.frac;
    const double inputs_mib = (x.size() + y.size()) * sizeof(double) / 1048576.0;
    std::vector<int> first_items(items);
    std::iota(first_items.begin(), first_items.end(), 0);

    std::printf("tovi scaling: n=%d xdim=%d ydim=%d frac=%g metric=1 nbhd=1, %d repeats, %u hardware threads\n", n,
                xdim, ydim, frac, o.repeats, std::thread::hardware_concurrency());
    if (items < n) std::printf("scoring items 0 .. %d of %d; all_items_s projects the time for all %d\n", items - 1, n, n);
    std::printf("inputs %.1f MiB\n", inputs_mib);

    const std::size_t runs = o.routes.size() * o.threads.size();
    std::vector<std::vector<double>> seconds(runs);
    std::vector<std::size_t> peak(runs, 0);
    std::vector<double> reference;
    bool identical = true, failed = false;
    for (int r = 0; r < o.repeats; ++r)
        for (std::size_t k = 0; k < o.routes.size(); ++k)
            for (std::size_t t = 0; t < o.threads.size(); ++t) {
                const std::size_t at = k * o.threads.size() + t;
                std::vector<double> score(o.routes[k] == "score" ? items : n, 0.0);
                bench::reset_peak();
                const auto start = std::chrono::steady_clock::now();
                if (o.routes[k] == "score") {
                    tovi_request q{};
                    q.nitem = n;
                    q.x = {x.data(), TOVI_COORDINATES, xdim, metric};
                    q.y = {y.data(), TOVI_COORDINATES, ydim, metric};
                    q.complete = complete;
                    if (items < n) {
                        q.items = first_items.data();
                        q.nlisted = items;
                    }
                    q.threads = o.threads[t];
                    failed = failed || tovi_score(&q, &frac, nfrac, nbhd, score.data()) != TOVI_OK;
                } else {
                    score_in_ranges(x.data(), y.data(), &n, &xdim, &ydim, &frac, &nfrac, &metric, &nbhd, &complete,
                                    items, score.data(), o.threads[t]);
                }
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                seconds[at].push_back(elapsed.count());
                peak[at] = std::max(peak[at], bench::peak_bytes());
                score.resize(items);
                if (reference.empty()) reference = score;
                identical = identical && std::memcmp(reference.data(), score.data(), items * sizeof(double)) == 0;
            }

    for (std::size_t k = 0; k < o.routes.size(); ++k) {
        std::printf("\nroute %s: %s\n", o.routes[k].c_str(),
                    o.routes[k] == "score" ? "tovi_score, one copy of the inputs, chunks from one counter"
                                           : "one qtovi_range call per thread on a contiguous range, each with its own copy");
        std::printf("%8s %10s %10s %9s %11s %12s %16s%s\n", "threads", "median_s", "min_s", "speedup", "efficiency",
                    "peak_MiB", "per_thread_B/n", items < n ? "   all_items_s" : "");
        const std::size_t base = k * o.threads.size();
        const double one = bench::median(seconds[base]);
        for (std::size_t t = 0; t < o.threads.size(); ++t) {
            const double m = bench::median(seconds[base + t]);
            std::printf("%8d %10.3f %10.3f %9.2f %10.0f%% %12.1f", o.threads[t], m,
                        *std::min_element(seconds[base + t].begin(), seconds[base + t].end()), one / m,
                        100 * one / m / o.threads[t], peak[base + t] / 1048576.0);
            if (o.threads[t] > 1)
                std::printf(" %16.1f", (static_cast<double>(peak[base + t]) - static_cast<double>(peak[base])) /
                                           (o.threads[t] - 1) / n);
            else
                std::printf(" %16s", "-");
            if (items < n) std::printf(" %13.1f", m * n / items);
            std::printf("\n");
        }
    }
    std::printf("\nresults: %s%s\n", identical ? "identical to the bit across all runs and routes" : "DIFFER between runs",
                failed ? "; a tovi_score call FAILED" : "");
    return identical && !failed ? 0 : 1;
}
