// One tovi_score call of tovi_ext.so over threads, as a host makes it: the
// threads share the call's one copy of the inputs and take items in chunks
// from a shared counter. Wall times are taken round-robin over the thread
// counts, so that drift in the machine's load falls on all of them alike;
// the speed-ups are medians against one thread measured in the same run
// (--threads T alone runs T threads only).
// Every run's rows are checked against the one-thread rows bit for bit.
//
// The machine's own ceiling is measured in the same round-robin: the same
// threads taking chunks of pure arithmetic (no memory traffic, no serial
// work) from a shared counter. Where cores are shared with other guests or
// slow down together, that loop's speed-up falls below the thread count
// too, and the call's speed-up is also given as a share of it.
//
// Memory: the bytes obtained from operator new during the call (the
// module's allocations come through this program's, counting_allocator.cpp),
// at the peak; per extra thread is (peak with T threads - peak with 1) / (T - 1).
//
//   tovi_threads [--n 20000] [--k 10] [--nbhd 1] [--items M | --sample M]
//                [--seed 1] [--threads 1,15] [--repeats 3] [--xdim 50] [--ydim 2]
//
// --items M scores items 0 .. M-1, --sample M a random M of the n (seeded),
// each against all n; without either, every item.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "counting_allocator.h"
#include "tovi_ext.h"

namespace {

struct Options {
    int n = 20000, k = 10, nbhd = 1, items = 0, sample = 0, repeats = 3, xdim = 50, ydim = 2;
    unsigned long long seed = 1;
    std::vector<int> threads;
};

Options parse(int argc, char **argv) {
    Options o;
    const bench::CommandLine c("tovi_threads",
                               "[--n N] [--k K] [--nbhd 1|2|3] [--items M | --sample M] [--seed S] "
                               "[--threads 1,15] [--repeats R] [--xdim D] [--ydim D]");
    c.each_option(argc, argv, [&](const std::string &flag, const char *value) {
        if (flag == "--n") o.n = c.positive(value);
        else if (flag == "--k") o.k = c.positive(value);
        else if (flag == "--nbhd") o.nbhd = c.positive(value);
        else if (flag == "--items") o.items = c.positive(value);
        else if (flag == "--sample") o.sample = c.positive(value);
        else if (flag == "--seed") o.seed = static_cast<unsigned long long>(c.positive(value));
        else if (flag == "--repeats") o.repeats = c.positive(value);
        else if (flag == "--xdim") o.xdim = c.positive(value);
        else if (flag == "--ydim") o.ydim = c.positive(value);
        else if (flag == "--threads") c.positive_list(value, o.threads);
        else return false;
        return true;
    });
    if (o.threads.empty()) o.threads = {1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))};
    // Speed-ups are against the first count listed: one thread unless a
    // single count is asked for alone.
    if (o.threads.size() > 1 && std::find(o.threads.begin(), o.threads.end(), 1) == o.threads.end())
        o.threads.insert(o.threads.begin(), 1);
    if (o.items > o.n || o.sample > o.n) c.fail("--items and --sample must not exceed --n");
    if (o.items && o.sample) c.fail("--items or --sample, not both");
    if (o.k >= o.n) c.fail("--k must be below --n");
    return o;
}

// Seconds for `threads` threads to share a fixed amount of arithmetic in
// chunks: eight independent chains of products and sums per chunk, so the
// floating-point pipes stay busy without touching memory.
double arithmetic_seconds(int threads) {
    constexpr int chunks = 1500, steps = 400000;
    std::atomic<int> next{0};
    std::atomic<double> sink{0.0};
    const auto work = [&] {
        for (int c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
            double a[8];
            for (int l = 0; l < 8; ++l) a[l] = c + l;
            for (int i = 0; i < steps; ++i)
                for (double &v : a) v = v * 0.9999999 + 1e-9;
            sink.store(a[0] + a[7], std::memory_order_relaxed);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse(argc, argv);
    const int n = o.n;
    const auto [x, y] = bench::noisy_view(n, o.xdim, o.ydim);

    std::vector<int> list;
    if (o.items) {
        list.resize(o.items);
        std::iota(list.begin(), list.end(), 0);
    } else if (o.sample) {
        std::vector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        std::mt19937_64 pick(o.seed);
        for (int r = 0; r < o.sample; ++r) std::swap(all[r], all[r + std::uniform_int_distribution<int>(0, n - 1 - r)(pick)]);
        list.assign(all.begin(), all.begin() + o.sample);
    }
    const int rows = list.empty() ? n : static_cast<int>(list.size());
    const double frac = bench::count_fraction(o.k, n);

    tovi_request request{};
    request.nitem = n;
    request.x = {x.data(), TOVI_COORDINATES, o.xdim, TOVI_SQEUCLIDEAN};
    request.y = {y.data(), TOVI_COORDINATES, o.ydim, TOVI_SQEUCLIDEAN};
    request.complete = 1;
    request.items = list.empty() ? nullptr : list.data();
    request.nlisted = list.empty() ? 0 : rows;

    std::printf("tovi threads: n=%d xdim=%d ydim=%d k=%d nbhd=%d squared distance; %d items scored%s; %d repeats; "
                "%u hardware threads\n",
                n, o.xdim, o.ydim, o.k, o.nbhd, rows,
                o.sample ? (" (a sample, seed " + std::to_string(o.seed) + ")").c_str() : o.items ? " (the first)" : "",
                o.repeats, std::thread::hardware_concurrency());

    std::vector<double> reference;
    std::vector<std::vector<double>> seconds(o.threads.size()), arithmetic(o.threads.size());
    std::vector<std::size_t> bytes(o.threads.size());
    bool identical = true;
    for (int r = 0; r < o.repeats; ++r)
        for (std::size_t t = 0; t < o.threads.size(); ++t) {
            std::vector<double> score(static_cast<std::size_t>(rows), 0.0);
            request.threads = o.threads[t];
            bench::reset_peak();
            const auto start = std::chrono::steady_clock::now();
            const int status = tovi_score(&request, &frac, 1, o.nbhd, score.data());
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (status != TOVI_OK) {
                std::fprintf(stderr, "tovi_threads: %s\n", tovi_status_text(status));
                return 1;
            }
            seconds[t].push_back(elapsed.count());
            bytes[t] = std::max(bytes[t], bench::peak_bytes());
            if (reference.empty()) reference = score;
            identical = identical && std::memcmp(reference.data(), score.data(), score.size() * sizeof(double)) == 0;
            arithmetic[t].push_back(arithmetic_seconds(o.threads[t]));
        }

    const double one = bench::median(seconds[0]), arithmetic_one = bench::median(arithmetic[0]);
    std::printf("%8s %10s %10s %9s %11s %13s %10s %14s %16s %12s\n", "threads", "median_s", "min_s", "speedup",
                "efficiency", "machine_speedup", "of_machine", "call_MiB", "per_extra_thread", "= bytes/n");
    for (std::size_t t = 0; t < o.threads.size(); ++t) {
        const double m = bench::median(seconds[t]), machine = arithmetic_one / bench::median(arithmetic[t]);
        std::printf("%8d %10.3f %10.3f %9.2f %10.0f%% %15.2f %9.0f%% %14.1f", o.threads[t], m,
                    *std::min_element(seconds[t].begin(), seconds[t].end()), one / m, 100 * one / m / o.threads[t],
                    machine, 100 * one / m / machine, bytes[t] / 1048576.0);
        if (o.threads[t] > 1 && o.threads[0] == 1) {
            const double extra = (static_cast<double>(bytes[t]) - static_cast<double>(bytes[0])) / (o.threads[t] - 1);
            std::printf(" %13.1f MiB %12.1f", extra / 1048576.0, extra / n);
        }
        std::printf("\n");
    }
    std::printf("results: %s\n", identical ? "identical to the bit across all runs" : "DIFFER between runs");
    return identical ? 0 : 1;
}
