// A sum carried in two doubles: the rounded sum and the rounding errors of
// its additions, each found exactly (Knuth's two-sum) and added up apart.
// Over a fixed order of terms the result is fixed to the bit; its error is
// that of a sum in about twice the precision, so that sums of 10^8 and more
// terms stay within a few units of the last place of the exact one.
#pragma once

#include <cmath>

namespace tovi {

struct CompensatedSum {
    double high = 0.0;
    double low = 0.0;

    void add(double v) {
        const double s = high + v;
        const double back = s - high;
        low += (high - (s - back)) + (v - back);
        high = s;
    }
    // a·b with its product's rounding error too, found exactly by a fused
    // multiply-add: where products of both signs nearly cancel, the
    // rounding of the largest would otherwise be all that is left.
    void add_product(double a, double b) {
        const double product = a * b;
        add(product);
        low += std::fma(a, b, -product);
    }
    // Another sum's terms after this one's (the order of the merges is the
    // caller's to fix).
    void add(const CompensatedSum &other) {
        add(other.high);
        low += other.low;
    }
    double value() const { return high + low; }
};

}  // namespace tovi
