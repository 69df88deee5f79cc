#include "shepard/rank_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace tovi {

namespace {

// Replaces each pair's value on one side by twice its mean rank (1-based):
// a run of equal values at sorted places a .. b-1 takes a + b + 1.
// Sorts [first, last) by one side on up to 2^depth threads: a three-way
// split about a pivot (the values below it, equal to it, above it, in
// place), the two outer parts sorted at once, down to depth 0. Which of
// several equal values comes first is of no matter to the ranks. A thread
// that cannot start leaves its part to this one.
void sort_by(PairValues *first, PairValues *last, double PairValues::*side, int depth) {
    const auto below = [side](const PairValues &p, const PairValues &q) { return p.*side < q.*side; };
    if (depth <= 0 || last - first < (1 << 15)) {
        std::sort(first, last, below);
        return;
    }
    const double a = first->*side, b = first[(last - first) / 2].*side, c = last[-1].*side;
    const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));  // the median of three
    PairValues *const low_end = std::partition(first, last, [&](const PairValues &p) { return p.*side < pivot; });
    PairValues *const high = std::partition(low_end, last, [&](const PairValues &p) { return !(pivot < p.*side); });
    std::thread helper;
    try {
        helper = std::thread(sort_by, first, low_end, side, depth - 1);
    } catch (...) {
        sort_by(first, low_end, side, depth - 1);
    }
    sort_by(high, last, side, depth - 1);
    if (helper.joinable()) helper.join();
}

void twice_ranks(std::vector<PairValues> &pairs, double PairValues::*side, int threads) {
    int depth = 0;
    while ((1 << depth) < threads && depth < 16) ++depth;
    if (depth > 0) ++depth;  // parts are seldom even
    sort_by(pairs.data(), pairs.data() + pairs.size(), side, depth);
    const std::size_t n = pairs.size();
    for (std::size_t a = 0; a < n;) {
        std::size_t b = a + 1;
        while (b < n && pairs[b].*side == pairs[a].*side) ++b;
        const double twice = static_cast<double>(a + b + 1);
        for (std::size_t r = a; r < b; ++r) pairs[r].*side = twice;
        a = b;
    }
}

}  // namespace

double rank_correlation(std::vector<PairValues> &pairs, int threads) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (pairs.size() < 2) return nan;
    twice_ranks(pairs, &PairValues::x, threads);
    twice_ranks(pairs, &PairValues::y, threads);
    using Wide = unsigned __int128;
    Wide sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const PairValues &p : pairs) {
        const auto a = static_cast<std::uint64_t>(p.x), b = static_cast<std::uint64_t>(p.y);
        sx += a;
        sy += b;
        sxx += static_cast<Wide>(a) * a;
        syy += static_cast<Wide>(b) * b;
        sxy += static_cast<Wide>(a) * b;
    }
    const Wide n = pairs.size();
    // n * sum(a^2) - sum(a)^2 and the like, each exact: n sum(a^2) < 2^127
    // for the sizes held, and the differences are non-negative (Cauchy).
    const Wide vx = n * sxx - sx * sx, vy = n * syy - sy * sy;
    if (vx == 0 || vy == 0) return nan;
    const Wide plus = n * sxy, minus = sx * sy;
    const double cov = plus >= minus ? static_cast<double>(plus - minus) : -static_cast<double>(minus - plus);
    const double r = cov / (std::sqrt(static_cast<double>(vx)) * std::sqrt(static_cast<double>(vy)));
    return std::clamp(r, -1.0, 1.0);
}

}  // namespace tovi
