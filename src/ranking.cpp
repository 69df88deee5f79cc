#include "ranking.h"

#include <cstdlib>
#include <utility>

namespace tovi {

namespace {

inline void exchange(double *d, int *ix, int p, int q) {
    std::swap(d[p], d[q]);
    std::swap(ix[p], ix[q]);
}

// Straight insertion: an entry never moves past an equal one, and a NaN
// (for which d[q] <= v is false) is moved over like a greater entry.
void insertion_sort(double *d, int *ix, int lo, int hi) {
    for (int m = lo + 1; m <= hi; ++m) {
        const double v = d[m];
        const int x = ix[m];
        int q = m - 1;
        for (; q >= lo && !(d[q] <= v); --q) {
            d[q + 1] = d[q];
            ix[q + 1] = ix[q];
        }
        d[q + 1] = v;
        ix[q + 1] = x;
    }
}

}  // namespace

void rank_values(int count, double *row, int *index, int *rank, int stack_pairs) {
    double *d = row;
    int *ix = index;
    for (int q = 0; q < count; ++q) ix[q] = q;

    int stack[2 * work_stack_pairs];
    int pending = 0;
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        if (hi - lo < 7) {
            insertion_sort(d, ix, lo, hi);
            if (pending == 0) break;
            --pending;
            lo = stack[2 * pending];
            hi = stack[2 * pending + 1];
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        exchange(d, ix, mid, lo + 1);
        if (d[lo] > d[hi]) exchange(d, ix, lo, hi);
        if (d[lo + 1] > d[hi]) exchange(d, ix, lo + 1, hi);
        if (d[lo] > d[lo + 1]) exchange(d, ix, lo, lo + 1);

        // Both scans stop at entries equal to the pivot, and at NaN; the
        // median of three keeps them inside lo+1 .. hi.
        const double v = d[lo + 1];
        const int x = ix[lo + 1];
        int u = lo + 1;
        int w = hi;
        for (;;) {
            do ++u; while (d[u] < v);
            do --w; while (d[w] > v);
            if (w < u) break;
            exchange(d, ix, u, w);
        }
        d[lo + 1] = d[w];
        ix[lo + 1] = ix[w];
        d[w] = v;
        ix[w] = x;

        if (pending == stack_pairs) std::exit(1);
        // The longer side waits (the right one on equal lengths).
        if (hi - u + 1 >= w - lo) {
            stack[2 * pending] = u;
            stack[2 * pending + 1] = hi;
            hi = w - 1;
        } else {
            stack[2 * pending] = lo;
            stack[2 * pending + 1] = w - 1;
            lo = u;
        }
        ++pending;
    }
    for (int q = 0; q < count; ++q) rank[ix[q]] = q + 1;
}

}  // namespace tovi
