/*
 * Scalar arithmetic for the Manhattan and cosine distances, each in a complete form and one that
 * skips positions missing in either row. Both cosine loops gather three sums and hand them to
 * cosine_from_sums, so division and clipping are written once.
 */
#include "coordinate_measures.h"

#include <cmath>
#include <limits>

#include "input/missing.h"

namespace tovi {

double manhattan(const double *a, const double *b, int n) {
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum = sum + std::fabs(a[k] - b[k]);
    return sum;
}

double present_manhattan(const double *a, const double *b, int n) {
    double sum = 0.0;
    int used = 0;
    for (int k = 0; k < n; ++k) {
        if (is_missing(a[k]) || is_missing(b[k])) continue;
        sum = sum + std::fabs(a[k] - b[k]);
        ++used;
    }
    // Tested before the division; n = 0 also ends here, whereas manhattan gives 0.
    if (used == 0) return std::numeric_limits<double>::quiet_NaN();
    if (used == n) return sum;
    // Divides first, as the vector kernels do, since the other order could round differently: sum
    // 3 over 2 of 4 positions gives 3 / 2 * 4 = 6.
    return sum / static_cast<double>(used) * static_cast<double>(n);
}

double cosine_from_sums(double ab, double aa, double bb) {
    const double d = 1.0 - ab / std::sqrt(aa * bb);
    return d < 0.0 ? 0.0 : d > 2.0 ? 2.0 : d;
}

double cosine_distance(const double *a, const double *b, int n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < n; ++k) {
        ab = ab + a[k] * b[k];
        aa = aa + a[k] * a[k];
        bb = bb + b[k] * b[k];
    }
    return cosine_from_sums(ab, aa, bb);
}

double present_cosine_distance(const double *a, const double *b, int n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int k = 0; k < n; ++k) {
        if (is_missing(a[k]) || is_missing(b[k])) continue;
        ab = ab + a[k] * b[k];
        aa = aa + a[k] * a[k];
        bb = bb + b[k] * b[k];
    }
    return cosine_from_sums(ab, aa, bb);
}

}  // namespace tovi
