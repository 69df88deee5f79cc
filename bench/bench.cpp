// Times qtovi against the literal transcription on generated data, both in
// this process and one right after the other, so that the load of the machine
// weighs on both alike. For each case it prints the time of one call of each
// (the fastest of a few), their ratio, the working memory of one call (bytes
// obtained from the allocator, at the peak) and whether the results agree to
// the bit.
//
//   tovi_bench [--quick] [--fast-only] [case ...]
//     cases: a b c d e big k10 before isa slice (default: all), slice5 slice6 k10-select
//     slice6-select windows blocks tiles setup
//
// tiles times, alternated in one run on one thread, the cost per pair of
// items 0 .. 127 at n = 10^6 (50-D against 2-D, k = 10 near, through the
// per-item loop on panels made beforehand, so beyond the call's set-up)
// beside the plain exact distance kernel in cache: every row of both
// representations at n = 5000 made, nothing ranked; and the k = 10 call at
// n = 5000 (whole, its set-up included) per pair.
//
// setup times the set-up of a call at n = 10^6 (50-D and 2-D, squared
// distance; the panels of both representations, one thread and 15), and
// one qtovi_range-style call of a single item (its set-up and one item).
//
// blocks times the selection by blocks at n = 10^6 (two tiles of items) for
// block sizes 256 to 2048 entries beside the default.
//
// windows times the selection, taken wherever the windows fit, beside the
// full sort at n = 5000 for windows of k = 5 .. 312 near (the automatic
// choice takes it up to k = 156 by min_entries_per_window_rank, and only
// while the counts stay within the comparing pass: k = 16 on AVX2).
//
// k10 and slice time small windows (k = 10 near) by the selection route and
// with the full sort forced, in the same run: k10 whole calls at n = 5000
// beside the literal implementation, slice the first items of n = 4000,
// 10^5 and 10^6 items, each ranked against all n, as time per item and per
// pair.
//
// slice6-select times the selection route alone on the 10^6 slice (for
// profiling it).
//
// --quick skips the literal run where it would take more than a minute;
// --fast-only skips it always (for profiling qtovi alone).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "entry/driver.h"
#include "entry/item_loop.h"
#include "score/score_worker.h"
#include "dissimilarity/representation.h"
#include "bench_support.h"
#include "counting_allocator.h"
#include "ranking/window_ranks.h"
#include "common/isa.h"
#include "reference/literal_qtovi.h"
#include "tovi.h"
#include "tovi_ext.h"

namespace {

using bench::same_bits;

using Routine = void(const double *, const double *, const int *, const int *, const int *, const double *,
                     const int *, const int *, const int *, const int *, double *);

// Owns the arguments of one call by value, because the routines take every scalar by address and
// the arrays by pointer. An Input must therefore outlive the call made with it. x holds nitem *
// xdim values, y holds nitem * ydim, and the result has nitem values for each entry of frac.
struct Input {
    int nitem, xdim, ydim, metric, nbhd, complete;
    std::vector<double> x, y, frac;
};

// continuous draws from a normal distribution, so equal distances are rare; grid draws small
// integers, so ties are plentiful; missing is continuous with about a tenth of the values replaced
// by -1e20.
enum class Data { continuous, grid, missing };

Input make_input(int nitem, int xdim, int ydim, int metric, Data data, std::uint64_t seed = 42) {
    Input in{nitem, xdim, ydim, metric, 3, data == Data::missing ? 0 : 1, {}, {}, {0.01, 0.05, 0.1, 0.25}};
    std::mt19937_64 g(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_int_distribution<int> xgrid(0, 3), ygrid(0, 9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto fill = [&](std::vector<double> &m, int dim, std::uniform_int_distribution<int> &grid) {
        m.resize(static_cast<std::size_t>(nitem) * dim);
        for (double &v : m) {
            v = data == Data::grid ? grid(g) : normal(g);
            if (data == Data::missing && unit(g) < 0.1) v = TOVI_MISSING_CODE;
        }
    };
    fill(in.x, xdim, xgrid);
    fill(in.y, ydim, ygrid);
    return in;
}

struct Run {
    double seconds = 0;
    std::size_t bytes = 0;
    std::vector<double> score;
};

// Keeps the fastest time of the repeats, but the bytes and the score of the last one. repeats must
// be at least 1, or the score stays empty and the time 0.
Run run(Routine *routine, const Input &in, int repeats) {
    Run r;
    const int nfrac = static_cast<int>(in.frac.size());
    for (int k = 0; k < repeats; ++k) {
        std::vector<double> score(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
        // The result vector is already allocated here, so it belongs to the base and is not
        // counted as working memory. Moving the reset above it would add nitem * nfrac * 8 bytes
        // to the figure.
        bench::reset_peak();
        const auto start = std::chrono::steady_clock::now();
        routine(in.x.data(), in.y.data(), &in.nitem, &in.xdim, &in.ydim, in.frac.data(), &nfrac, &in.metric,
                &in.nbhd, &in.complete, score.data());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.bytes = bench::peak_bytes();
        if (k == 0 || s < r.seconds) r.seconds = s;
        // Moving after the clock has been read keeps the release of the previous repeat's score
        // out of the timing.
        r.score = std::move(score);
    }
    return r;
}

// The literal run is repeated only where it is short; qtovi always runs three
// times, and the fastest run counts, which damps the load of a shared machine.
int repeats_for(double estimate) { return estimate > 0.5 ? 1 : estimate > 0.1 ? 3 : 5; }

// main sets both flags while parsing, before the first case runs, and compare reads them.
bool quick = false;
bool fast_only_runs = false;

void header() {
    std::printf("%-34s %10s %10s %8s %14s %14s %6s %12s\n", "case", "plain s", "fast s", "ratio", "plain bytes",
                "fast bytes", "bits", "fast ns/term");
}

// Prints one row of the main table. qtovi has to run first, because its time decides whether the
// literal run is made and how often.
void compare(const std::string &name, const Input &in) {
    const double pairs = static_cast<double>(in.nitem) * in.nitem;
    // Turns seconds into nanoseconds per coordinate difference over all n * n pairs. For n = 5000
    // and 50/2 there are 25e6 * 52 = 1.3e9 terms, so one second is about 0.77 ns per term.
    const double per_term = 1e9 / (pairs * (in.xdim + in.ydim));
    const Run fast = run(qtovi, in, 3);
    // The literal time is guessed as 20 times the fast one. A fast time of 0.01 s gives 0.2 s and
    // so three literal runs; 0.03 s gives 0.6 s and a single run; with --quick, anything above 3 s
    // is skipped.
    const double plain_estimate = fast.seconds * 20;
    if (fast_only_runs || (quick && plain_estimate > 60)) {
        std::printf("%-34s %10s %10.4f %8s %14s %14zu %6s %12.4f\n", name.c_str(), "skipped", fast.seconds, "-", "-",
                    fast.bytes, "-", fast.seconds * per_term);
        std::fflush(stdout);
        return;
    }
    const Run plain = run(oracle::literal_qtovi, in, repeats_for(plain_estimate));
    // A mismatch shows only as DIFF in this row; the run goes on and the exit status stays 0.
    std::printf("%-34s %10.4f %10.4f %8.2f %14zu %14zu %6s %12.4f\n", name.c_str(), plain.seconds, fast.seconds,
                plain.seconds / fast.seconds, plain.bytes, fast.bytes, same_bits(plain.score, fast.score) ? "same" : "DIFF",
                fast.seconds * per_term);
    std::fflush(stdout);
}

// For inputs too large for the literal routine: one run of qtovi, with dashes in the columns that
// need a comparison so that the row still fits the main header.
void fast_only(const std::string &name, const Input &in) {
    const double pairs = static_cast<double>(in.nitem) * in.nitem;
    const Run fast = run(qtovi, in, 1);
    std::printf("%-34s %10s %10.4f %8s %14s %14zu %6s %12.4f\n", name.c_str(), "-", fast.seconds, "-", "-",
                fast.bytes, "-", fast.seconds * 1e9 / (pairs * (in.xdim + in.ydim)));
    std::fflush(stdout);
}

// Replaces the four fractions by a single one, so nfrac is 1 and the score has nitem entries. For
// k = 10 and n = 5000 the fraction starts at 0.002 and is nudged up only if 5000 * f falls below
// 10 in floating point.
Input small_window_input(int nitem, int k) {
    Input in = make_input(nitem, 50, 2, 1, Data::continuous);
    in.nbhd = 1;
    in.frac = {bench::count_fraction(k, nitem)};
    return in;
}

// Items 0 .. items-1 of the call, by the internal driver, with the route given.
Run run_items(const Input &in, int items, tovi::WindowRoute route, int repeats) {
    const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, route};
    Run r;
    const int nfrac = static_cast<int>(in.frac.size());
    const tovi::Call call{in.x.data(), in.y.data(), in.nitem, in.xdim, in.ydim, in.frac.data(),
                          nfrac, in.metric, in.nbhd, in.complete};
    for (int k = 0; k < repeats; ++k) {
        std::vector<double> score(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
        bench::reset_peak();
        const auto start = std::chrono::steady_clock::now();
        tovi::score_items(call, 0, items, score.data(), routes);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.bytes = bench::peak_bytes();
        if (k == 0 || s < r.seconds) r.seconds = s;
        r.score = std::move(score);
    }
    return r;
}

void small_windows_header() {
    std::printf("\nk = 10 near, 50/2 metric 1: the selection route beside the full sort forced, in one run\n");
    std::printf("%-30s %8s %10s %10s %10s %8s %8s %10s %10s %6s\n", "case", "items", "plain s", "full s", "select s",
                "full/sel", "plain/sel", "full ns/p", "sel ns/p", "bits");
}

// with_plain makes sense only when items equals in.nitem: the literal routine takes no item range
// and scores the whole input, so its result and time could not be set beside those of a slice.
void small_windows(const std::string &name, const Input &in, int items, bool with_plain) {
    // Whole calls up to 20000 items are repeated three times; slices and larger inputs run once.
    // The k10 case, 5000 of 5000 items, gets three.
    const int repeats = items == in.nitem && in.nitem <= 20000 ? 3 : 1;
    const Run full = run_items(in, items, tovi::WindowRoute::never, repeats);
    const Run select = run_items(in, items, tovi::WindowRoute::automatic, repeats);
    bool same = same_bits(full.score, select.score);
    // Each scored item is ranked against all n, hence items * n and not items squared. For 5000
    // items of 5000 that is 25e6 pairs, so 0.1 s is 4 ns per pair.
    const double pairs = static_cast<double>(items) * in.nitem;
    std::printf("%-30s %8d ", name.c_str(), items);
    if (with_plain) {
        const Run plain = run(oracle::literal_qtovi, in, 1);
        // The final verdict needs all three results to agree: full sort with selection, and
        // literal with selection.
        same = same && same_bits(plain.score, select.score);
        std::printf("%10.4f ", plain.seconds);
        std::printf("%10.4f %10.4f %8.2f %8.2f", full.seconds, select.seconds, full.seconds / select.seconds,
                    plain.seconds / select.seconds);
    } else {
        std::printf("%10s %10.4f %10.4f %8.2f %8s", "-", full.seconds, select.seconds, full.seconds / select.seconds,
                    "-");
    }
    std::printf(" %10.3f %10.3f %6s\n", full.seconds * 1e9 / pairs, select.seconds * 1e9 / pairs,
                same ? "same" : "DIFF");
    std::fflush(stdout);
}

// The selection taken wherever the windows fit, beside the full sort, for
// windows from well inside the automatic choice to well past it: alternated
// in one run, fastest of 3 each, whole calls on one thread.
void window_share(int nitem, int k) {
    const Input in = small_window_input(nitem, k);
    double full = 0, select = 0;
    bool same = true;
    for (int r = 0; r < 3; ++r) {
        const Run f = run_items(in, nitem, tovi::WindowRoute::never, 1);
        const Run s = run_items(in, nitem, tovi::WindowRoute::always, 1);
        full = r == 0 || f.seconds < full ? f.seconds : full;
        select = r == 0 || s.seconds < select ? s.seconds : select;
        same = same && same_bits(f.score, s.score);
    }
    std::printf("n=%-6d k=%-5d n/k=%-8.1f %10.4f %10.4f %8.2f %6s\n", nitem, k, static_cast<double>(nitem) / k, full,
                select, full / select, same ? "same" : "DIFF");
    std::fflush(stdout);
}

// The selection by blocks at several block sizes (Routes::entries_per_block),
// items 0 .. items-1 through the per-item loop on one thread, on panels made
// beforehand (so beyond the call's set-up), alternated, fastest of 3.
void block_sizes(const Input &in, int items) {
    const int nfrac = static_cast<int>(in.frac.size());
    const tovi::CoordinatePanels x(in.x.data(), in.nitem, in.xdim, in.metric, in.complete, 1, tovi::Isa::automatic);
    const tovi::CoordinatePanels y(in.y.data(), in.nitem, in.ydim, in.metric, in.complete, 1, tovi::Isa::automatic);
    const std::size_t sizes[] = {256, tovi::block_entries, 1024, 2048};
    double best[4] = {};
    for (int r = 0; r < 3; ++r)
        for (int b = 0; b < 4; ++b) {
            const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, tovi::WindowRoute::automatic,
                                      sizes[b]};
            std::vector<double> score(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
            tovi::ScoreWorker worker(in.nitem, in.frac.data(), nfrac, in.nbhd, score.data(),
                                     static_cast<std::size_t>(in.nitem), false, routes);
            const auto start = std::chrono::steady_clock::now();
            tovi::run_items(x, y, in.nitem, tovi::ItemList{nullptr, 0, items}, worker);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best[b] = r == 0 || s < best[b] ? s : best[b];
        }
    for (int b = 0; b < 4; ++b)
        std::printf("blocks of %-6zu %10.3f ms/item %8.2f\n", sizes[b], best[b] * 1e3 / items, best[b] / best[1]);
    std::fflush(stdout);
}

// This version against the routes of the version before it, in one run:
// AVX2 kernels (the widest it had) and every row ranked in full, alternated
// with the automatic choices, fastest of 3 each.
void against_before(const std::string &name, const Input &in) {
    const int nfrac = static_cast<int>(in.frac.size());
    const tovi::Call call{in.x.data(), in.y.data(), in.nitem, in.xdim, in.ydim, in.frac.data(),
                          nfrac, in.metric, in.nbhd, in.complete};
    double before = 0, now = 0;
    std::vector<double> before_score, now_score;
    for (int r = 0; r < 3; ++r)
        for (bool old : {true, false}) {
            const tovi::Routes routes{old ? tovi::Isa::avx2 : tovi::Isa::automatic, tovi::RankRoute::automatic,
                                      old ? tovi::WindowRoute::never : tovi::WindowRoute::automatic};
            std::vector<double> score(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
            const auto start = std::chrono::steady_clock::now();
            tovi::score_items(call, 0, in.nitem, score.data(), routes);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double &best = old ? before : now;
            best = r == 0 || s < best ? s : best;
            (old ? before_score : now_score) = std::move(score);
        }
    std::printf("%-34s %12.4f %12.4f %8.2f %6s\n", name.c_str(), before, now, before / now,
                same_bits(before_score, now_score) ? "same" : "DIFF");
    std::fflush(stdout);
}

// Two instruction sets side by side, alternated in one run, fastest of 3
// each, every route automatic.
void isa_pair(const std::string &name, const Input &in, tovi::Isa first, tovi::Isa second) {
    const int nfrac = static_cast<int>(in.frac.size());
    const tovi::Call call{in.x.data(), in.y.data(), in.nitem, in.xdim, in.ydim, in.frac.data(),
                          nfrac, in.metric, in.nbhd, in.complete};
    double best[2] = {0, 0};
    std::vector<double> scores[2];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 2; ++k) {
            std::vector<double> score(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
            const auto start = std::chrono::steady_clock::now();
            tovi::score_items(call, 0, in.nitem, score.data(), tovi::Routes{k == 0 ? first : second});
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best[k] = r == 0 || s < best[k] ? s : best[k];
            scores[k] = std::move(score);
        }
    std::printf("%-34s %12.4f %12.4f %8.2f %6s\n", name.c_str(), best[0], best[1], best[0] / best[1],
                same_bits(scores[0], scores[1]) ? "same" : "DIFF");
    std::fflush(stdout);
}

void slice_header() {
    std::printf("\nslices of k = 10 near, 50/2 metric 1: time per item for items 0 .. M-1, each ranked against all n, "
                "one thread, the copy of the inputs left out (fastest of 3, the routes alternated); per pair = per item / n\n");
    std::printf("%-20s %8s %12s %12s %10s %12s %12s %6s\n", "case", "items", "full ms/it", "select ms/it", "full/sel",
                "full ns/pair", "sel ns/pair", "bits");
}

// Items 0 .. items-1 through the per-item loop on panels made beforehand, so
// that only the items' own work is timed: the fastest of repeats.
double loop_seconds(const tovi::CoordinatePanels &x, const tovi::CoordinatePanels &y, const Input &in, int items,
                    tovi::WindowRoute route, int repeats, std::vector<double> &score) {
    const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, route};
    const int nfrac = static_cast<int>(in.frac.size());
    double best = 0;
    for (int r = 0; r < repeats; ++r) {
        score.assign(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
        tovi::ScoreWorker worker(in.nitem, in.frac.data(), nfrac, in.nbhd, score.data(),
                                 static_cast<std::size_t>(in.nitem), false, routes);
        const auto start = std::chrono::steady_clock::now();
        tovi::run_items(x, y, in.nitem, tovi::ItemList{nullptr, 0, items}, worker);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r == 0 || s < best) best = s;
    }
    return best;
}

void slice(const std::string &name, const Input &in, int items) {
    const tovi::CoordinatePanels x(in.x.data(), in.nitem, in.xdim, in.metric, in.complete, 1, tovi::Isa::automatic);
    const tovi::CoordinatePanels y(in.y.data(), in.nitem, in.ydim, in.metric, in.complete, 1, tovi::Isa::automatic);
    std::vector<double> full_score, select_score;
    const int repeats = 3;
    // Alternated, so that a change in the machine's load falls on both.
    double full = 0, select = 0;
    for (int r = 0; r < repeats; ++r) {
        const double f = loop_seconds(x, y, in, items, tovi::WindowRoute::never, 1, full_score) / items;
        const double s = loop_seconds(x, y, in, items, tovi::WindowRoute::automatic, 1, select_score) / items;
        full = r == 0 || f < full ? f : full;
        select = r == 0 || s < select ? s : select;
    }
    std::printf("%-20s %8d %12.3f %12.3f %10.2f %12.3f %12.3f %6s\n", name.c_str(), items, full * 1e3, select * 1e3,
                full / select, full * 1e9 / in.nitem, select * 1e9 / in.nitem,
                same_bits(full_score, select_score) ? "same" : "DIFF");
    std::fflush(stdout);
}

// Every row of both representations made, passes of eight, nothing ranked:
// the plain exact kernel, in cache at n = 5000.
double kernel_seconds(const tovi::CoordinatePanels &x, const tovi::CoordinatePanels &y, int nitem) {
    std::vector<double> xrows(8 * x.row_stride()), yrows(8 * y.row_stride());
    const auto start = std::chrono::steady_clock::now();
    for (int i0 = 0; i0 < nitem; i0 += 8) {
        int items[8];
        const int count = std::min(8, nitem - i0);
        for (int k = 0; k < count; ++k) items[k] = i0 + k;
        x.fill(items, count, xrows.data(), x.row_stride());
        y.fill(items, count, yrows.data(), y.row_stride());
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    volatile double sink = xrows[1] + yrows[1];
    (void)sink;
    return s;
}

void tiles() {
    const Input small = small_window_input(5000, 10);
    const Input big = small_window_input(1000000, 10);
    const auto panels = [](const Input &in, bool x) {
        return tovi::CoordinatePanels(x ? in.x.data() : in.y.data(), in.nitem, x ? in.xdim : in.ydim, in.metric,
                                      in.complete, 1, tovi::Isa::automatic);
    };
    const tovi::CoordinatePanels x5 = panels(small, true), y5 = panels(small, false);
    const tovi::CoordinatePanels x6 = panels(big, true), y6 = panels(big, false);
    const int items = 128;
    double kernel = 0, call = 0, slice = 0;
    std::vector<double> score;
    for (int r = 0; r < 3; ++r) {
        const double k = kernel_seconds(x5, y5, small.nitem) / (5000.0 * 5000.0);
        const Run c = run_items(small, small.nitem, tovi::WindowRoute::automatic, 1);
        const double s =
            loop_seconds(x6, y6, big, items, tovi::WindowRoute::automatic, 1, score) / (1e6 * items);
        kernel = r == 0 || k < kernel ? k : kernel;
        call = r == 0 || c.seconds < call ? c.seconds : call;
        slice = r == 0 || s < slice ? s : slice;
    }
    call /= 5000.0 * 5000.0;
    std::printf("\ncost per pair, one thread, 50/2 metric 1, k = 10 near, fastest of 3 alternated\n");
    std::printf("%-44s %10s %10s\n", "case", "ns/pair", "/kernel");
    std::printf("%-44s %10.3f %10.2f\n", "plain exact kernel in cache, n=5000", kernel * 1e9, 1.0);
    std::printf("%-44s %10.3f %10.2f\n", "whole k=10 call, n=5000", call * 1e9, call / kernel);
    std::printf("%-44s %10.3f %10.2f\n", "items 0..127 of n=10^6, beyond set-up", slice * 1e9, slice / kernel);
    std::fflush(stdout);
}

// Tiles by blocks forced (Routes::entries_per_block) against the automatic
// choice (whole rows of passes of eight below about 260 000 items), items
// 0 .. items-1 on panels made beforehand, one thread, alternated, fastest of 3.
void crossover(int nitem, int items) {
    const Input in = small_window_input(nitem, 10);
    const int nfrac = static_cast<int>(in.frac.size());
    const tovi::CoordinatePanels x(in.x.data(), in.nitem, in.xdim, in.metric, in.complete, 1, tovi::Isa::automatic);
    const tovi::CoordinatePanels y(in.y.data(), in.nitem, in.ydim, in.metric, in.complete, 1, tovi::Isa::automatic);
    double best[2] = {};
    std::vector<double> scores[2];
    for (int r = 0; r < 3; ++r)
        for (int b = 0; b < 2; ++b) {
            const tovi::Routes routes{tovi::Isa::automatic, tovi::RankRoute::automatic, tovi::WindowRoute::automatic,
                                      b == 0 ? std::size_t{0} : tovi::block_entries};
            std::vector<double> score(static_cast<std::size_t>(in.nitem) * nfrac, 0.0);
            tovi::ScoreWorker worker(in.nitem, in.frac.data(), nfrac, in.nbhd, score.data(),
                                     static_cast<std::size_t>(in.nitem), false, routes);
            const auto start = std::chrono::steady_clock::now();
            tovi::run_items(x, y, in.nitem, tovi::ItemList{nullptr, 0, items}, worker);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best[b] = r == 0 || s < best[b] ? s : best[b];
            scores[b] = std::move(score);
        }
    const double pairs = static_cast<double>(items) * nitem;
    std::printf("n=%-8d %6d items %10.3f %10.3f ns/pair %8.2f %6s\n", nitem, items, best[0] * 1e9 / pairs,
                best[1] * 1e9 / pairs, best[0] / best[1], same_bits(scores[0], scores[1]) ? "same" : "DIFF");
    std::fflush(stdout);
}

void setup() {
    const Input big = small_window_input(1000000, 10);
    std::printf("\nset-up at n = 10^6, 50/2 metric 1 (fastest of 3)\n");
    for (int threads : {1, 15}) {
        double best = 0, first = 0;
        for (int r = 0; r < 3; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const tovi::CoordinatePanels x(big.x.data(), big.nitem, big.xdim, big.metric, big.complete, threads,
                                           tovi::Isa::automatic);
            const tovi::CoordinatePanels y(big.y.data(), big.nitem, big.ydim, big.metric, big.complete, threads,
                                           tovi::Isa::automatic);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = r == 0 || s < best ? s : best;
            first = r == 0 ? s : first;
        }
        std::printf("both representations made, %2d thread(s)      %10.3f s (the first of 3: %.3f s)\n", threads, best,
                    first);
    }
    const Run one = run_items(big, 1, tovi::WindowRoute::automatic, 3);
    std::printf("one call of one item (set-up and its item)    %10.3f s\n", one.seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> cases;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[a], "--fast-only") == 0)
            fast_only_runs = true;
        else
            cases.push_back(argv[a]);
    }
    if (cases.empty()) cases = {"a", "b", "c", "d", "e", "big", "k10", "before", "isa", "slice"};
    std::printf("fractions 0.01 0.05 0.1 0.25, nbhd 3; times are one call (qtovi: fastest of 3; literal: fastest of 1 to 5)\n");
    header();
    for (const std::string &c : cases) {
        if (c == "a") compare("(a) n=5000 50/2 metric 1", make_input(5000, 50, 2, 1, Data::continuous));
        if (c == "b") compare("(b) n=5000 50/2 metric 2", make_input(5000, 50, 2, 2, Data::continuous));
        if (c == "c") {
            compare("(c) n=5000 50/2 grid metric 1", make_input(5000, 50, 2, 1, Data::grid));
            compare("(c) n=5000 50/2 grid metric 2", make_input(5000, 50, 2, 2, Data::grid));
        }
        if (c == "d") {
            compare("(d) n=5000 50/2 10% missing m1", make_input(5000, 50, 2, 1, Data::missing));
            compare("(d) n=5000 50/2 10% missing m2", make_input(5000, 50, 2, 2, Data::missing));
        }
        if (c == "e")
            for (int n : {1000, 2000, 4000, 8000, 16000})
                compare("(e) n=" + std::to_string(n) + " 50/2 metric 1", make_input(n, 50, 2, 1, Data::continuous));
        if (c == "k10-select") {  // for profiling the selection route alone
            const Input in = small_window_input(5000, 10);
            const Run r = run_items(in, in.nitem, tovi::WindowRoute::automatic, 5);
            std::printf("n=5000 k=10 by selection: %.4f s\n", r.seconds);
        }
        if (c == "k10") {
            small_windows_header();
            small_windows("n=5000 k=10", small_window_input(5000, 10), 5000, !fast_only_runs);
        }
        if (c == "blocks") {
            std::printf("\nthe selection by blocks at n = 10^6, k = 10 near, 128 items, one thread: block sizes "
                        "against the default\n");
            block_sizes(small_window_input(1000000, 10), 128);
        }
        if (c == "windows") {
            std::printf("\nthe selection wherever the windows fit beside the full sort (k near, 50/2 metric 1), "
                        "alternated, fastest of 3\n");
            std::printf("%-30s %10s %10s %8s %6s\n", "case", "full s", "select s", "full/sel", "bits");
            for (int k : {5, 10, 15, 20, 25, 30, 40, 80, 156, 312}) window_share(5000, k);
        }
        if (c == "slice") {
            slice_header();
            slice("n=4000 k=10", small_window_input(4000, 10), 4000);
            slice("n=100000 k=10", small_window_input(100000, 10), 400);
            slice("n=1000000 k=10", small_window_input(1000000, 10), 40);
        }
        if (c == "before") {
            std::printf("\nthis version against its routes before (AVX2, full sort), alternated in one run, fastest of 3\n");
            std::printf("%-34s %12s %12s %8s %6s\n", "case", "before s", "now s", "ratio", "bits");
            against_before("(a) n=5000 50/2 metric 1", make_input(5000, 50, 2, 1, Data::continuous));
            against_before("(b) n=5000 50/2 metric 2", make_input(5000, 50, 2, 2, Data::continuous));
            against_before("(c) n=5000 50/2 grid metric 1", make_input(5000, 50, 2, 1, Data::grid));
            against_before("(c) n=5000 50/2 grid metric 2", make_input(5000, 50, 2, 2, Data::grid));
            against_before("(d) n=5000 50/2 10% missing m1", make_input(5000, 50, 2, 1, Data::missing));
            against_before("(d) n=5000 50/2 10% missing m2", make_input(5000, 50, 2, 2, Data::missing));
            against_before("n=5000 k=10 near", small_window_input(5000, 10));
        }
        if (c == "isa") {
            if (!tovi::isa_available(tovi::Isa::avx512)) {
                std::printf("\nisa: this processor lacks AVX-512; nothing to compare\n");
                continue;
            }
            std::printf("\nAVX2 against AVX-512, alternated in one run, fastest of 3, routes automatic\n");
            std::printf("%-34s %12s %12s %8s %6s\n", "case", "avx2 s", "avx512 s", "ratio", "bits");
            isa_pair("(a) n=5000 50/2 metric 1", make_input(5000, 50, 2, 1, Data::continuous), tovi::Isa::avx2, tovi::Isa::avx512);
            isa_pair("(b) n=5000 50/2 metric 2", make_input(5000, 50, 2, 2, Data::continuous), tovi::Isa::avx2, tovi::Isa::avx512);
            isa_pair("(c) n=5000 50/2 grid metric 1", make_input(5000, 50, 2, 1, Data::grid), tovi::Isa::avx2, tovi::Isa::avx512);
            isa_pair("(d) n=5000 50/2 10% missing m1", make_input(5000, 50, 2, 1, Data::missing), tovi::Isa::avx2, tovi::Isa::avx512);
            isa_pair("(d) n=5000 50/2 10% missing m2", make_input(5000, 50, 2, 2, Data::missing), tovi::Isa::avx2, tovi::Isa::avx512);
            isa_pair("n=5000 k=10 near", small_window_input(5000, 10), tovi::Isa::avx2, tovi::Isa::avx512);
        }
        if (c == "slice5") {
            slice_header();
            slice("n=100000 k=10", small_window_input(100000, 10), 400);
        }
        if (c == "slice6") {
            slice_header();
            slice("n=1000000 k=10", small_window_input(1000000, 10), 40);
        }
        if (c == "slice6-select") {
            const Input in = small_window_input(1000000, 10);
            const tovi::CoordinatePanels x(in.x.data(), in.nitem, in.xdim, in.metric, in.complete, 1,
                                           tovi::Isa::automatic);
            const tovi::CoordinatePanels y(in.y.data(), in.nitem, in.ydim, in.metric, in.complete, 1,
                                           tovi::Isa::automatic);
            std::vector<double> score;
            const int items = 40;
            const double s = loop_seconds(x, y, in, items, tovi::WindowRoute::automatic, 20, score) / items;
            std::printf("\nn=1000000 k=10 by selection alone, fastest of 20: %.3f ms/item\n", s * 1e3);
        }
        if (c == "tiles") tiles();
        if (c == "crossover") {
            std::printf("\nthe selection on whole rows (automatic) against tiles by blocks forced, k = 10 near, one thread\n");
            for (int n : {5000, 20000, 30000, 40000, 50000, 100000, 250000}) crossover(n, std::min(n, 20000000 / n * 4));
        }
        if (c == "setup") setup();
        if (c == "big") fast_only("n=50000 10/2 metric 1 (fast only)", make_input(50000, 10, 2, 1, Data::continuous));
    }
    return 0;
}
