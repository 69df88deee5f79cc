#include "reference/literal_qtovi.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "reference/measures.h"

namespace oracle {

namespace {

void swap_at(double *d, int *ix, int p, int q) {
    double t = d[p];
    d[p] = d[q];
    d[q] = t;
    int s = ix[p];
    ix[p] = ix[q];
    ix[q] = s;
}

}  // namespace

int *rank_values(int n, double *d) {
    int *ix = (int *)std::malloc(sizeof(int) * (n > 0 ? n : 1));
    for (int q = 0; q < n; q++) ix[q] = q;
    int *rk = (int *)std::malloc(sizeof(int) * (n > 0 ? n : 1));
    int *stack = (int *)std::malloc(sizeof(int) * 50);
    int top = 0;  // ints in use
    int lo = 0, hi = n - 1;
    for (;;) {
        if (hi - lo < 7) {
            for (int m = lo + 1; m <= hi; m++) {
                double v = d[m];
                int x = ix[m];
                int q = m - 1;
                while (q >= lo) {
                    if (d[q] <= v) break;
                    d[q + 1] = d[q];
                    ix[q + 1] = ix[q];
                    q = q - 1;
                }
                d[q + 1] = v;
                ix[q + 1] = x;
            }
            if (top == 0) break;
            hi = stack[top - 1];
            lo = stack[top - 2];
            top = top - 2;
            continue;
        }
        int mid = (int)(((long long)lo + (long long)hi) / 2);
        swap_at(d, ix, mid, lo + 1);
        if (d[lo] > d[hi]) swap_at(d, ix, lo, hi);
        if (d[lo + 1] > d[hi]) swap_at(d, ix, lo + 1, hi);
        if (d[lo] > d[lo + 1]) swap_at(d, ix, lo, lo + 1);
        double v = d[lo + 1];
        int x = ix[lo + 1];
        int u = lo + 1, w = hi;
        for (;;) {
            u = u + 1;
            while (d[u] < v) u = u + 1;
            w = w - 1;
            while (d[w] > v) w = w - 1;
            if (w < u) break;
            swap_at(d, ix, u, w);
        }
        d[lo + 1] = d[w];
        ix[lo + 1] = ix[w];
        d[w] = v;
        ix[w] = x;
        if (top == 50) std::exit(1);
        if (hi - u + 1 >= w - lo) {
            stack[top] = u;
            stack[top + 1] = hi;
            hi = w - 1;
        } else {
            stack[top] = lo;
            stack[top + 1] = w - 1;
            lo = u;
        }
        top = top + 2;
    }
    std::free(stack);
    for (int q = 0; q < n; q++) rk[ix[q]] = q + 1;
    std::free(ix);
    return rk;
}

namespace {
int neighbourhood_size(int nitem, double f) {
    double p = (double)nitem * f;
    int64_t wide;
    if (std::isnan(p) || p >= 9223372036854775808.0 || p < -9223372036854775808.0)
        wide = INT64_MIN;
    else
        wide = (int64_t)p;
    uint32_t low = (uint32_t)((uint64_t)wide & 0xffffffffu);
    return (int)low;
}

int wrap(int64_t v) { return (int)(uint32_t)(uint64_t)v; }
}  // namespace

void score_item(int nitem, int j, int nfrac, const double *frac, int nbhd, const int *xrank, const int *yrank,
                double *score) {
    for (int k = 0; k < nfrac; k++) {
        int t = neighbourhood_size(nitem, frac[k]);
        int lim1 = wrap((int64_t)t + 1);
        int lim2 = wrap((int64_t)nitem - t + 1);
        int count = 0;
        double *cell = &score[j + (long long)k * nitem];
        for (int i = 0; i < nitem; i++) {
            int a = xrank[i], b = yrank[i];
            bool in_near = (a >= 2 && a <= lim1) || (b >= 2 && b <= lim1);
            bool in_far = a >= lim2 || b >= lim2;
            bool sel = false;
            if (nbhd == 1) sel = in_near;
            if (nbhd == 2) sel = in_far;
            if (nbhd == 3) sel = in_near || in_far;
            if (sel) {
                *cell = *cell + (double)std::abs(a - b);
                count = count + 1;
            }
        }
        *cell = *cell / (double)count;
    }
}


void literal_qtovi(const double *xmat, const double *ymat, const int *nitem_p, const int *xdim_p, const int *ydim_p,
                   const double *frac, const int *nfrac_p, const int *metric_p, const int *nbhd_p,
                   const int *complete_p, double *score) {
    int nitem = *nitem_p, xdim = *xdim_p, ydim = *ydim_p, nfrac = *nfrac_p;
    int metric = *metric_p, nbhd = *nbhd_p, complete = *complete_p;
    if (nitem <= 0) return;
    int xd = xdim > 0 ? xdim : 0, yd = ydim > 0 ? ydim : 0;
    double **xrows = (double **)std::malloc(sizeof(double *) * nitem);
    double **yrows = (double **)std::malloc(sizeof(double *) * nitem);
    for (int i = 0; i < nitem; i++) {
        xrows[i] = (double *)std::malloc(sizeof(double) * (xd > 0 ? xd : 1));
        yrows[i] = (double *)std::malloc(sizeof(double) * (yd > 0 ? yd : 1));
        for (int c = 0; c < xd; c++) xrows[i][c] = xmat[i + (long long)c * nitem];
        for (int c = 0; c < yd; c++) yrows[i][c] = ymat[i + (long long)c * nitem];
    }
    if (metric == 2 && complete != 0) {
        for (int i = 0; i < nitem; i++) {
            standardize_row(xrows[i], xdim);
            standardize_row(yrows[i], ydim);
        }
    }
    double *xdiss = (double *)std::malloc(sizeof(double) * nitem);
    double *ydiss = (double *)std::malloc(sizeof(double) * nitem);
    for (int j = 0; j < nitem; j++) {
        for (int i = 0; i < nitem; i++) {
            xdiss[i] = 0.0;
            ydiss[i] = 0.0;
        }
        for (int i = 0; i < nitem; i++) {
            if (complete != 0 && metric == 1) {
                add_squared_distance(xrows[j], xrows[i], xdim, &xdiss[i]);
                add_squared_distance(yrows[j], yrows[i], ydim, &ydiss[i]);
            } else if (complete != 0) {
                subtract_inner_product(xrows[j], xrows[i], xdim, &xdiss[i]);
                subtract_inner_product(yrows[j], yrows[i], ydim, &ydiss[i]);
            } else if (metric == 1) {
                add_present_squared_distance(xrows[j], xrows[i], xdim, &xdiss[i]);
                add_present_squared_distance(yrows[j], yrows[i], ydim, &ydiss[i]);
            } else {
                xdiss[i] = -(double)pairwise_corr(xrows[j], xrows[i], xdim);
                ydiss[i] = -(double)pairwise_corr(yrows[j], yrows[i], ydim);
            }
        }
        int *xrank = rank_values(nitem, xdiss);
        int *yrank = rank_values(nitem, ydiss);
        if (nfrac > 0) score_item(nitem, j, nfrac, frac, nbhd, xrank, yrank, score);
        std::free(xrank);
        std::free(yrank);
    }
    std::free(xdiss);
    std::free(ydiss);
    for (int i = 0; i < nitem; i++) {
        std::free(xrows[i]);
        std::free(yrows[i]);
    }
    std::free(xrows);
    std::free(yrows);
}

// The same rows and ranks as literal_qtovi, kept instead of scored.
void literal_ranks(const double *xmat, const double *ymat, int nitem, int xdim, int ydim, int metric,
                   int complete, int *xranks, int *yranks, double *xrows, double *yrows) {
    for (int j = 0; j < nitem; j++) {
        double *xdiss = (double *)std::malloc(sizeof(double) * nitem);
        double *ydiss = (double *)std::malloc(sizeof(double) * nitem);
        double *xj = (double *)std::malloc(sizeof(double) * (xdim > 0 ? xdim : 1));
        double *yj = (double *)std::malloc(sizeof(double) * (ydim > 0 ? ydim : 1));
        double *xi = (double *)std::malloc(sizeof(double) * (xdim > 0 ? xdim : 1));
        double *yi = (double *)std::malloc(sizeof(double) * (ydim > 0 ? ydim : 1));
        for (int c = 0; c < xdim; c++) xj[c] = xmat[j + (long long)c * nitem];
        for (int c = 0; c < ydim; c++) yj[c] = ymat[j + (long long)c * nitem];
        if (metric == 2 && complete != 0) {
            standardize_row(xj, xdim);
            standardize_row(yj, ydim);
        }
        for (int i = 0; i < nitem; i++) {
            for (int c = 0; c < xdim; c++) xi[c] = xmat[i + (long long)c * nitem];
            for (int c = 0; c < ydim; c++) yi[c] = ymat[i + (long long)c * nitem];
            if (metric == 2 && complete != 0) {
                standardize_row(xi, xdim);
                standardize_row(yi, ydim);
            }
            xdiss[i] = 0.0;
            ydiss[i] = 0.0;
            if (complete != 0 && metric == 1) {
                add_squared_distance(xj, xi, xdim, &xdiss[i]);
                add_squared_distance(yj, yi, ydim, &ydiss[i]);
            } else if (complete != 0) {
                subtract_inner_product(xj, xi, xdim, &xdiss[i]);
                subtract_inner_product(yj, yi, ydim, &ydiss[i]);
            } else if (metric == 1) {
                add_present_squared_distance(xj, xi, xdim, &xdiss[i]);
                add_present_squared_distance(yj, yi, ydim, &ydiss[i]);
            } else {
                xdiss[i] = -(double)pairwise_corr(xj, xi, xdim);
                ydiss[i] = -(double)pairwise_corr(yj, yi, ydim);
            }
        }
        for (int i = 0; xrows != nullptr && i < nitem; i++) {
            xrows[(long long)j * nitem + i] = xdiss[i];
            yrows[(long long)j * nitem + i] = ydiss[i];
        }
        int *xrank = rank_values(nitem, xdiss);
        int *yrank = rank_values(nitem, ydiss);
        for (int i = 0; i < nitem; i++) {
            xranks[(long long)j * nitem + i] = xrank[i];
            yranks[(long long)j * nitem + i] = yrank[i];
        }
        std::free(xrank);
        std::free(yrank);
        std::free(xdiss);
        std::free(ydiss);
        std::free(xj);
        std::free(yj);
        std::free(xi);
        std::free(yi);
    }
}

}  // namespace oracle
