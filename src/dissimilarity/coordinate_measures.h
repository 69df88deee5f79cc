// The coordinate measures of the extension module beyond qtovi's, each
// defined here once, as the scalar arithmetic that every kernel reproduces
// bit for bit. Sums run over the coordinates in ascending order, every
// operation rounded on its own; a is the current item's row, b the other's.
//
// The Euclidean distance has no measure of its own: it is the square root
// of the squared distance, which orders every row as the squared distance
// does, so its rows are the squared distances and its ranks theirs, exactly
// (the root could only merge two neighbouring values into a tie).
#pragma once

namespace tovi {

// Manhattan (city-block) distance: the sum of |a[k] - b[k]|.
double manhattan(const double *a, const double *b, int n);

// With missing coordinates: the sum over the c positions present in both,
// scaled up to all n as the squared distance is: left as it is when c == n,
// (sum / c) * n when 0 < c < n, NaN when c == 0.
double present_manhattan(const double *a, const double *b, int n);

// 1 - ab / sqrt(aa * bb), from the sums of a[k] * b[k], a[k] * a[k] and
// b[k] * b[k], clipped to [0, 2] as scipy and scikit-learn clip it (rounding
// can carry the cosine of nearly parallel rows past 1); NaN stays NaN. A row
// of zeros gives 0 / 0, NaN. The item's own entry is exactly 0 whenever aa
// is finite, non-zero and its square does not overflow.
double cosine_from_sums(double ab, double aa, double bb);
double cosine_distance(const double *a, const double *b, int n);

// The cosine over the positions present in both rows. The cosine does not
// change when both rows are scaled, so there is nothing to scale up: the
// angle between the shared parts is the estimate. No shared position gives
// NaN.
double present_cosine_distance(const double *a, const double *b, int n);

}  // namespace tovi
