// A sum carried in two doubles: the rounded sum and the rounding errors of
// its additions, each found exactly (Knuth's two-sum) and added up apart.
// Over a fixed order of terms the result is fixed to the bit; its error is
// that of a sum in about twice the precision, so that sums of 10^8 and more
// terms stay within a few units of the last place of the exact one.
#pragma once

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
    // Another sum's terms after this one's (the order of the merges is the
    // caller's to fix).
    void add(const CompensatedSum &other) {
        add(other.high);
        low += other.low;
    }
    double value() const { return high + low; }
};

}  // namespace tovi
