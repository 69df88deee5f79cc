#include "ranking/quicksort.h"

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

    WorkStack stack(stack_pairs);
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        if (hi - lo + 1 <= insertion_max) {
            insertion_sort(d, ix, lo, hi);
            if (stack.empty()) break;
            stack.pop(lo, hi);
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

        stack.defer_longer(lo, hi, u, w);
    }
    for (int q = 0; q < count; ++q) rank[ix[q]] = q + 1;
}

}  // namespace tovi
