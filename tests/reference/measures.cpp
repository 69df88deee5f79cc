#include "missing_measures.h"

#include <cmath>
#include <limits>

namespace tovi {

namespace {

// The current row's value is tested first, the other's only when it is present.
inline bool is_used(const double *a, const double *b, int k) { return !is_missing(a[k]) && !is_missing(b[k]); }

// Rounds to nearest like the hardware does, with the overflow to infinity
// written out: converting a double beyond the float range is undefined.
inline float round_to_float(double r) {
    constexpr double overflow = 0x1.ffffffp+127;  // halfway past the largest float
    if (r >= overflow) return std::numeric_limits<float>::infinity();
    if (r <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(r);
}

}  // namespace

void add_present_squared_distance(const double *a, const double *b, int n, double &entry) {
    int used = 0;
    for (int k = 0; k < n; ++k) {
        if (!is_used(a, b, k)) continue;
        const double d = a[k] - b[k];
        entry = entry + d * d;
        ++used;
    }
    if (used == 0)
        entry = std::numeric_limits<double>::quiet_NaN();
    else if (used < n)
        entry = entry / used * n;
}

float pairwise_corr(const double *a, const double *b, int n) {
    int c = 0;
    double sa = 0.0, sb = 0.0, sab = 0.0, saa = 0.0, sbb = 0.0;
    for (int k = 0; k < n; ++k) {
        if (!is_used(a, b, k)) continue;
        ++c;
        sa = sa + a[k];
        sb = sb + b[k];
        sab = sab + a[k] * b[k];
        saa = saa + a[k] * a[k];
        sbb = sbb + b[k] * b[k];
    }
    const double cd = c;
    const double num = cd * sab - sb * sa;
    const double vb = cd * sbb - sb * sb;
    const double va = cd * saa - sa * sa;
    const double r = num / std::sqrt(vb * va);
    return round_to_float(r);
}

}  // namespace tovi
