/*
 * Builds each item's full row of dissimilarities from coordinates or from a given matrix, then
 * ranks and scores the rows item by item. The layout decides where an entry comes from: stored
 * matrices are read by index, while coordinates are gathered into rows and measured pair by pair.
 * Both sides go through the same steps and meet only in score.
 */
#include "representation_reference.h"

#include <cstdlib>

#include "reference/literal_qtovi.h"
#include "reference/measures.h"
#include "dissimilarity/metrics.h"

namespace reference {

namespace {

double entry(const Side &s, const std::vector<std::vector<double>> &rows, int nitem, int complete, int j, int i) {
    // Item j's view is row j of the matrix: stored column by column in layout 1, row by row in
    // layout 3. The two differ when the matrix is not symmetric.
    if (s.layout == 1) return s.values[j + (long long)i * nitem];
    if (s.layout == 3) return s.values[(long long)j * nitem + i];
    if (s.layout == 2) {
        if (i == j) return 0.0;
        // The condensed form holds each pair once, smaller index first, without the diagonal. For
        // nitem = 5 the pair (3, 1) becomes a = 1, b = 3: row 0 takes 4 entries, then 3 - 1 - 1 =
        // 1 more gives index 5.
        int a = i < j ? i : j, b = i < j ? j : i;
        long long k = 0;
        for (int r = 0; r < a; r++) k += nitem - 1 - r;
        return s.values[k + (b - a - 1)];
    }
    const double *cur = rows[j].data(), *oth = rows[i].data();
    int n = s.dim;
    double e = 0.0;
    // The metrics beyond qtovi's by their definitions in the module's table
    // (the one copy, which its kernels are tested against).
    const tovi::Metric &row = *tovi::find_metric(s.metric);
    // A table row without a scalar function falls through to the measures written out in oracle.
    if (row.scalar) return complete ? row.scalar(cur, oth, n) : row.scalar_missing(cur, oth, n);
    // Euclidean distances are ranked by their squares.
    int metric = s.metric == 4 ? 1 : s.metric;
    if (complete && metric == 1) {
        oracle::add_squared_distance(cur, oth, n, &e);
    } else if (complete) {
        oracle::subtract_inner_product(cur, oth, n, &e);
    } else if (metric == 1) {
        oracle::add_present_squared_distance(cur, oth, n, &e);
    } else {
        e = -(double)oracle::pairwise_corr(cur, oth, n);
    }
    return e;
}

}  // namespace

std::vector<double> dissimilarity_rows(const Side &s, int nitem, int complete) {
    std::vector<std::vector<double>> rows;
    if (s.layout == 0) {
        rows.assign(nitem, std::vector<double>(s.dim > 0 ? s.dim : 0));
        for (int i = 0; i < nitem; i++)
            for (int c = 0; c < s.dim; c++) rows[i][c] = s.values[i + (long long)c * nitem];
        int metric = s.metric == 4 ? 1 : s.metric;
        // Standardising once per item lets the inner product stand in for the correlation. With
        // missing values the rows stay as they are, because pairwise_corr centres each pair on the
        // coordinates both items have.
        if (metric == 2 && complete)
            for (int i = 0; i < nitem; i++) oracle::standardize_row(rows[i].data(), s.dim);
    }
    std::vector<double> out((long long)nitem * nitem);
    for (int j = 0; j < nitem; j++)
        for (int i = 0; i < nitem; i++) out[(long long)j * nitem + i] = entry(s, rows, nitem, complete, j, i);
    return out;
}

std::vector<double> score(const Side &x, const Side &y, int nitem, int complete, const std::vector<double> &frac,
                          int nbhd) {
    std::vector<double> result((long long)nitem * frac.size(), 0.0);
    std::vector<double> xd = dissimilarity_rows(x, nitem, complete), yd = dissimilarity_rows(y, nitem, complete);
    for (int j = 0; j < nitem; j++) {
        // rank_values sorts the row it is given, so xd and yd no longer hold item order
        // afterwards; each row is ranked just once. The returned vectors belong to this loop and
        // are freed below.
        int *xr = oracle::rank_values(nitem, xd.data() + (long long)j * nitem);
        int *yr = oracle::rank_values(nitem, yd.data() + (long long)j * nitem);
        if (!frac.empty()) oracle::score_item(nitem, j, (int)frac.size(), frac.data(), nbhd, xr, yr, result.data());
        std::free(xr);
        std::free(yr);
    }
    return result;
}

}  // namespace reference
