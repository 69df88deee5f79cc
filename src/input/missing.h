// Dissimilarities over the coordinates present in both items.
#pragma once

namespace tovi {

inline constexpr double missing_code = -1e20;
inline constexpr double missing_tol = 1e-12;

// Only the code itself lies this close to -1e20; NaN is a present value.
inline bool is_missing(double v) {
    const double d = v - missing_code;
    return (d < 0 ? -d : d) < missing_tol;
}

// The sum of squared differences over the c used positions, scaled up to all
// n: left as it is when c == n, (sum / c) * n when 0 < c < n, NaN when c == 0.
// Unscaled, pairs sharing fewer coordinates would look nearer.
void add_present_squared_distance(const double *a, const double *b, int n, double &entry);

// One-pass Pearson correlation of the used pairs, rounded to single
// precision; fewer than two used positions give NaN.
float pairwise_corr(const double *a, const double *b, int n);

}  // namespace tovi
