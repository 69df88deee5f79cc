#include "shepard/rank_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tovi {

namespace {

// Replaces each pair's value on one side by twice its mean rank (1-based):
// a run of equal values at sorted places a .. b-1 takes a + b + 1.
void twice_ranks(std::vector<PairValues> &pairs, double PairValues::*side) {
    std::sort(pairs.begin(), pairs.end(), [&](const PairValues &p, const PairValues &q) { return p.*side < q.*side; });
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

double rank_correlation(std::vector<PairValues> &pairs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (pairs.size() < 2) return nan;
    twice_ranks(pairs, &PairValues::x);
    twice_ranks(pairs, &PairValues::y);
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
