#include "reference/shepard_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "tovi_ext.h"

namespace reference {

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

double diagram_value(const Side &s, double row_value, int complete) {
    if (s.layout != TOVI_COORDINATES) return row_value;
    if (s.metric == TOVI_EUCLIDEAN) return std::sqrt(row_value);
    // The rows hold -d x r for complete data, -r with missing values.
    if (s.metric == TOVI_CORRELATION) return complete ? 1.0 + row_value / s.dim : 1.0 + row_value;
    return row_value;
}

// SplitMix64's output function, as the module draws its sample with it.
std::uint64_t splitmix(std::uint64_t seed, std::uint64_t place) {
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (place + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::vector<long double> mean_ranks(const std::vector<double> &v) {
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<long double> rank(v.size());
    for (std::size_t a = 0; a < order.size();) {
        std::size_t b = a;
        while (b < order.size() && v[order[b]] == v[order[a]]) ++b;
        // Places a+1 .. b share their mean.
        const long double mean = (static_cast<long double>(a + 1) + static_cast<long double>(b)) / 2;
        for (std::size_t r = a; r < b; ++r) rank[order[r]] = mean;
        a = b;
    }
    return rank;
}

double pearson(const std::vector<long double> &a, const std::vector<long double> &b) {
    const std::size_t n = a.size();
    if (n < 2) return nan;
    long double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= n;
    mb /= n;
    long double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    if (saa == 0 || sbb == 0) return nan;
    return static_cast<double>(sab / std::sqrt(saa * sbb));
}

// The exact sum of a·b over the pairs, rounded once at the end: each
// product is split into its rounded value and its exact error, and the terms
// are kept as a list of partial sums that never overlap and lose nothing, so
// that products of mixed signs that nearly cancel leave their true
// remainder, not the rounding of the largest terms.
long double exact_dot(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> partials;
    auto add = [&](double v) {
        std::size_t kept = 0;
        for (double p : partials) {
            if (std::fabs(v) < std::fabs(p)) std::swap(v, p);
            const double high = v + p, low = p - (high - v);
            if (low != 0) partials[kept++] = low;
            v = high;
        }
        partials.resize(kept);
        partials.push_back(v);
    };
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double product = a[k] * b[k];
        add(product);
        add(std::fma(a[k], b[k], -product));
    }
    // The partials grow in magnitude and do not overlap: added from the
    // smallest, their sum is rounded at most a few times in the last place.
    long double total = 0;
    for (double p : partials) total += p;
    return total;
}

int bin(double v, double low, double high, int nbins) {
    if (!(high > low)) return 0;
    const double t = std::floor((v - low) / (high - low) * nbins);
    if (!(t >= 0)) return 0;  // NaN when the range is beyond the doubles
    return t >= nbins - 1 ? nbins - 1 : static_cast<int>(t);
}

}  // namespace

PairList shepard_pairs(const Side &x, const Side &y, int nitem, int complete) {
    const std::vector<double> rx = dissimilarity_rows(x, nitem, complete), ry = dissimilarity_rows(y, nitem, complete);
    PairList list;
    std::uint64_t place = 0;
    for (int i = 0; i < nitem; ++i)
        for (int j = i + 1; j < nitem; ++j, ++place) {
            // Row i's entry j: item i's view of j.
            const double dx = diagram_value(x, rx[(std::size_t)i * nitem + j], complete);
            const double dy = diagram_value(y, ry[(std::size_t)i * nitem + j], complete);
            if (!std::isfinite(dx) || !std::isfinite(dy)) {
                ++list.left_out;
                continue;
            }
            list.x.push_back(dx);
            list.y.push_back(dy);
            list.place.push_back(place);
        }
    return list;
}

double spearman(const std::vector<double> &a, const std::vector<double> &b) {
    return pearson(mean_ranks(a), mean_ranks(b));
}

ShepardFigures shepard(const Side &x, const Side &y, int nitem, int complete, long long max_pairs,
                       std::uint64_t seed, int nbins) {
    const PairList p = shepard_pairs(x, y, nitem, complete);
    ShepardFigures f{};
    f.pairs = (long long)p.x.size();
    f.left_out = p.left_out;
    long double sxx = 0, syy = 0, sdd = 0;
    for (std::size_t k = 0; k < p.x.size(); ++k) {
        const long double a = p.x[k], b = p.y[k];
        sxx += a * a;
        syy += b * b;
        sdd += (a - b) * (a - b);
    }
    // Of all the sums only this one has terms of both signs (inner products
    // are dissimilarities too): summed plainly, it may cancel to nothing.
    const long double sxy = exact_dot(p.x, p.y);
    f.normalized_stress = sxx > 0 ? (double)(sdd / sxx) : nan;
    f.scale = syy > 0 ? (double)(sxy / syy) : nan;
    if (sxx > 0 && syy > 0) {
        const long double alpha = sxy / syy;
        long double s = 0;
        for (std::size_t k = 0; k < p.x.size(); ++k) {
            const long double d = p.x[k] - alpha * p.y[k];
            s += d * d;
        }
        f.scale_normalized_stress = (double)(s / sxx);
    } else {
        f.scale_normalized_stress = nan;
    }
    f.pearson_r = pearson(std::vector<long double>(p.x.begin(), p.x.end()),
                          std::vector<long double>(p.y.begin(), p.y.end()));
    const std::uint64_t all = (std::uint64_t)nitem * (nitem - 1) / 2;
    f.sampled = max_pairs > 0 && all > (std::uint64_t)max_pairs;
    std::vector<double> sx, sy;
    if (max_pairs > 0) {
        // A pair is drawn when its hash's top 53 bits, as a fraction of
        // 2^53, fall below max_pairs / all (rounded down to 2^-53).
        const long double chance = std::floor((long double)max_pairs * 9007199254740992.0L / all);
        for (std::size_t k = 0; k < p.x.size(); ++k)
            if (!f.sampled || (long double)(splitmix(seed, p.place[k]) >> 11) < chance) {
                sx.push_back(p.x[k]);
                sy.push_back(p.y[k]);
            }
    }
    f.spearman_pairs = (long long)sx.size();
    f.spearman_rho = spearman(sx, sy);
    if (f.pairs > 0) {
        f.x_low = *std::min_element(p.x.begin(), p.x.end());
        f.x_high = *std::max_element(p.x.begin(), p.x.end());
        f.y_low = *std::min_element(p.y.begin(), p.y.end());
        f.y_high = *std::max_element(p.y.begin(), p.y.end());
    } else {
        f.x_low = f.x_high = f.y_low = f.y_high = nan;
    }
    f.histogram.assign((std::size_t)nbins * nbins, 0);
    if (nbins > 0)  // no bins, no histogram
        for (std::size_t k = 0; k < p.x.size(); ++k)
            ++f.histogram[(std::size_t)bin(p.x[k], f.x_low, f.x_high, nbins) +
                          (std::size_t)bin(p.y[k], f.y_low, f.y_high, nbins) * nbins];
    return f;
}

}  // namespace reference
