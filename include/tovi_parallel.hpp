// Splits one call's items into contiguous ranges and scores them on several
// std::threads, each calling the range entry. For C++ hosts; header only, so
// a host that loads tovi_range.so at run time passes the routine it found.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "tovi_range.h"

namespace tovi {

using RangeRoutine = void(const double *, const double *, const int *, const int *, const int *, const double *,
                          const int *, const int *, const int *, const int *, const int *, const int *, double *);

// Piece p of `pieces` near-equal contiguous ranges of 0 .. nitem: items
// [range_start(p), range_start(p + 1)). Every item costs the same, so equal
// lengths balance the work.
inline int range_start(int nitem, int pieces, int p) {
    return static_cast<int>(static_cast<std::int64_t>(nitem) * p / pieces);
}

// The same arguments and result as qtovi, computed over `jobs` threads: the
// calling thread takes the first range and jobs - 1 threads the others.
// jobs is clamped to 1 .. nitem. If a thread cannot be started, its range
// and the ones after it are scored on the calling thread instead, so the
// result is the same in every case and nothing is thrown.
inline void score_in_parallel(RangeRoutine *routine, const double *xmat, const double *ymat, const int *nitem,
                              const int *xdim, const int *ydim, const double *frac, const int *nfrac,
                              const int *metric, const int *nbhd, const int *complete, double *score,
                              int jobs) noexcept {
    const int n = *nitem;
    if (n <= 0) return;
    const int pieces = jobs < 1 ? 1 : jobs > n ? n : jobs;
    auto run = [&](int p) {
        const int first = range_start(n, pieces, p), last = range_start(n, pieces, p + 1);
        routine(xmat, ymat, nitem, xdim, ydim, frac, nfrac, metric, nbhd, complete, &first, &last, score);
    };
    std::vector<std::thread> threads;
    int started = 1;  // pieces 1 .. started-1 run on their own threads
    try {
        threads.reserve(static_cast<std::size_t>(pieces - 1));
        for (; started < pieces; ++started) threads.emplace_back(run, started);
    } catch (...) {
    }
    run(0);
    for (int p = started; p < pieces; ++p) run(p);
    for (std::thread &t : threads) t.join();
}

// With the range entry linked in.
inline void score_in_parallel(const double *xmat, const double *ymat, const int *nitem, const int *xdim,
                              const int *ydim, const double *frac, const int *nfrac, const int *metric,
                              const int *nbhd, const int *complete, double *score, int jobs) noexcept {
    score_in_parallel(qtovi_range, xmat, ymat, nitem, xdim, ydim, frac, nfrac, metric, nbhd, complete, score,
                      jobs);
}

}  // namespace tovi
