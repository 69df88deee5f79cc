#include "input/standardize.h"

#include <cmath>

namespace tovi {

void standardize_row(double *row, int count) {
    if (count <= 0) return;
    const double n = count;
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum = sum + row[k];
    const double m = sum / n;
    double ss = 0.0;
    for (int k = 0; k < count; ++k) {
        const double d = row[k] - m;
        ss = ss + d * d;
    }
    const double s = std::sqrt(ss / n);
    // A division per value, not a multiplication by 1/s: the two differ in
    // the last bit.
    for (int k = 0; k < count; ++k) row[k] = (row[k] - m) / s;
}

}  // namespace tovi
