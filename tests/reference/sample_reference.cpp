/*
 * Estimates quality figures from a subset of items, each still ranked against all n items. Every
 * sampled item yields its own value of each curve and of two scalars, from which a mean and a
 * standard error follow. K_max, Q_local and Q_global exist only for a set of items, so they are
 * computed from summed overlap rows, once for the whole sample and once without each jackknife
 * group. Group membership and the sample draw both come from sorting items by a hashed key.
 */
#include "reference/sample_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "reference/quality_reference.h"

namespace reference {

namespace {

long double mean_of(const std::vector<long double> &v) {
    long double s = 0;
    for (long double x : v) s += x;
    return s / v.size();
}

std::uint64_t key(unsigned long long seed, int i) {
    // Unsigned arithmetic wraps modulo 2^64. Each step is reversible, since the multipliers are
    // odd, so under one seed different items get different keys.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(i) + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// K_max, Q_local and Q_global of the items whose o(K) rows (K = 1 .. n - 2)
// are given, as their definitions read.
struct Figures {
    // K_max is held as long double too, so that one member pointer type can select any of the
    // three figures for the jackknife.
    long double k_max, q_local, q_global;
};
Figures figures_of(int n, const std::vector<const std::vector<long long> *> &o_rows) {
    const int last = n - 2;
    // m is the number of rows given, not n, so the same formulas serve the whole sample and the
    // sample without a group. There must be at least one row.
    const long long m = static_cast<long long>(o_rows.size());
    std::vector<long long> o(last, 0);
    for (const std::vector<long long> *row : o_rows)
        for (int k = 0; k < last; ++k) o[k] += (*row)[k];
    // LCMC(K) = ((n - 1) o(K) - m K^2) / (K m (n - 1)): compared as fractions.
    auto numerator = [&](int k) { return static_cast<__int128>(n - 1) * o[k - 1] - static_cast<__int128>(m) * k * k; };
    int best = 1;
    // Only a strictly larger LCMC replaces best, so the smallest K wins a tie.
    for (int k = 2; k <= last; ++k)
        if (numerator(k) * best > numerator(best) * k) best = k;
    long double local = 0, global = 1;  // Q_NX(n - 1) = 1
    // The conditional picks which sum receives the term: K up to best goes to local, the rest to
    // global.
    for (int k = 1; k <= last; ++k) (k <= best ? local : global) += static_cast<long double>(o[k - 1]) / (k * m);
    // global holds n - 1 - best terms including the one for K = n - 1, and best is at most n - 2,
    // so neither divisor is 0.
    return {static_cast<long double>(best), local / best, global / (n - 1 - best)};
}

}  // namespace

std::vector<int> jackknife_groups(const std::vector<int> &items, int groups) {
    std::vector<std::pair<std::uint64_t, int>> keyed;
    for (int item : items) keyed.push_back({key(0x6a09e667f3bcc909ULL, item), item});
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> group(items.size());
    // Dealing in key order keeps the group sizes within one of each other: 7 items in 3 groups
    // give 3, 2 and 2. The inner search carries each group number back to the item's position in
    // items, which is how the result is indexed.
    for (std::size_t at = 0; at < keyed.size(); ++at)
        for (std::size_t r = 0; r < items.size(); ++r)
            if (items[r] == keyed[at].second) group[r] = static_cast<int>(at % groups);
    return group;
}

namespace {

long double se_of(const std::vector<long double> &v, int n) {
    const long double m = v.size(), mean = mean_of(v);
    long double s2 = 0;
    for (long double x : v) s2 += (x - mean) * (x - mean);
    s2 /= m - 1;
    // The factor 1 - m / n makes the error 0 when every item was sampled. For the values {1, 3}
    // out of n = 4, s2 is 2 and the result is sqrt(0.5 * 2 / 2), about 0.71. Fewer than two values
    // would divide by zero above.
    return std::sqrt((1 - m / n) * s2 / m);
}

}  // namespace

SampleEstimates sample_estimates(int n, const std::vector<int> &items, const std::vector<int> &xranks,
                                 const std::vector<int> &yranks) {
    const int last = n - 2;
    std::vector<long double> h(last);
    long double hk = 0;
    for (int k = 1; k <= last; ++k) {
        // The sum leaves out the factor n because it normalises one item's errors, not the total
        // over all items.
        hk += static_cast<long double>(std::abs(n - 2 * k + 1)) / k;
        h[k - 1] = hk;
    }
    // values[measure][K - 1][sampled item]
    std::vector<std::vector<std::vector<long double>>> values(7, std::vector<std::vector<long double>>(last));
    std::vector<long double> auc, mean_rnx;
    std::vector<long long> o_total(last, 0);
    std::vector<std::vector<long long>> o_of_item;
    for (int j : items) {
        const ItemSums s = item_sums(n, j, &xranks[j * n], &yranks[j * n]);
        const std::vector<int> rx = places(n, j, &xranks[j * n]), ry = places(n, j, &yranks[j * n]);
        // Kept per item because K_max is chosen from the summed overlaps and cannot be averaged
        // from single items.
        o_of_item.push_back(s.o);
        long double area = 0, weights = 0, rsum = 0;
        for (int k = 1; k <= last; ++k) {
            // norm covers the sum over all n items, so one item's share is an nth of it: for n =
            // 10 and k = 3, 300 / 10 = 30.
            const long double K = k, N = n, g = norm(n, k) / n;
            long double f = 0, l = 0;
            for (int m = 0; m < n; ++m) {
                if (m == j) continue;
                const long double diff = std::abs(rx[m] - ry[m]);
                if (ry[m] <= k) f += diff / rx[m];
                if (rx[m] <= k) l += diff / ry[m];
            }
            const long double q = s.o[k - 1] / K;
            const long double r = ((N - 1) * q - K) / (N - 1 - K);
            values[0][k - 1].push_back(1 - 2 * s.t[k - 1] / g);
            values[1][k - 1].push_back(1 - 2 * s.c[k - 1] / g);
            values[2][k - 1].push_back(q);
            values[3][k - 1].push_back(r);
            values[4][k - 1].push_back(q - K / (N - 1));
            values[5][k - 1].push_back(f / h[k - 1]);
            values[6][k - 1].push_back(l / h[k - 1]);
            o_total[k - 1] += s.o[k - 1];
            area += r / K;
            weights += 1 / K;
            rsum += r;
        }
        auc.push_back(area / weights);
        mean_rnx.push_back(rsum / last);
    }
    SampleEstimates e;
    for (int c = 0; c < 7; ++c)
        for (int k = 1; k <= last; ++k) {
            e.curve[c].push_back(mean_of(values[c][k - 1]));
            e.se[c].push_back(se_of(values[c][k - 1], n));
        }
    // K_max, Q_local, Q_global of the whole sample, then without each
    // group in turn.
    std::vector<const std::vector<long long> *> all;
    // These are pointers into o_of_item, so they are taken only after its last push_back, which
    // could have moved the rows.
    for (const std::vector<long long> &row : o_of_item) all.push_back(&row);
    const Figures whole = figures_of(n, all);
    // Up to 20 items each form a group of their own, so each repetition then leaves out a single
    // item.
    const int groups = std::min(20, static_cast<int>(items.size()));
    const std::vector<int> group = jackknife_groups(items, groups);
    std::vector<Figures> again;
    for (int g = 0; g < groups; ++g) {
        std::vector<const std::vector<long long> *> rest;
        // With two or more items there are at least two groups and none is empty, so rest always
        // keeps at least one row.
        for (std::size_t r = 0; r < items.size(); ++r)
            if (group[r] != g) rest.push_back(&o_of_item[r]);
        again.push_back(figures_of(n, rest));
    }
    auto jackknife = [&](long double Figures::*figure) {
        long double mean = 0, squares = 0;
        // The spread is taken around the mean of the repeated figures, not around the figure of
        // the whole sample.
        for (const Figures &f : again) mean += f.*figure;
        mean /= groups;
        for (const Figures &f : again) squares += (f.*figure - mean) * (f.*figure - mean);
        const long double m = items.size();
        return std::sqrt((1 - m / n) * (groups - 1) / groups * squares);
    };
    e.scalar[0] = mean_of(auc), e.scalar_se[0] = se_of(auc, n);
    e.scalar[1] = mean_of(mean_rnx), e.scalar_se[1] = se_of(mean_rnx, n);
    e.scalar[2] = whole.k_max, e.scalar_se[2] = jackknife(&Figures::k_max);
    e.scalar[3] = whole.q_local, e.scalar_se[3] = jackknife(&Figures::q_local);
    e.scalar[4] = whole.q_global, e.scalar_se[4] = jackknife(&Figures::q_global);
    return e;
}

// Draws the m items with the smallest keys, so for one seed a larger m extends the smaller draw. m
// must not exceed n, as keyed holds n entries.
std::vector<int> sample_draw(int n, int m, unsigned long long seed) {
    std::vector<std::pair<std::uint64_t, int>> keyed;
    for (int i = 0; i < n; ++i) {
        std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(i) + 1);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        keyed.push_back({z ^ (z >> 31), i});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> items;
    for (int r = 0; r < m; ++r) items.push_back(keyed[r].second);
    // The first sort left the items in key order; this one puts them in ascending item order.
    std::sort(items.begin(), items.end());
    return items;
}

}  // namespace reference
