// Seeded random calls, built to reach the corners: ties, duplicate items,
// the missing code in both modes, NaN, infinities, huge values, signed zeros,
// sizes around the sort's insertion threshold, and switch values outside
// their documented sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Case {
    int nitem = 0, xdim = 0, ydim = 0, nfrac = 0, metric = 1, nbhd = 1, complete = 1;
    std::vector<double> x, y, frac, score;  // score: the cells' values on entry

    std::string describe() const;
};

using Routine = void(const double *, const double *, const int *, const int *, const int *, const double *,
                     const int *, const int *, const int *, const int *, double *);

// Runs the routine on a copy of the case's score and returns it.
std::vector<double> run(Routine *routine, const Case &c);

Case random_case(std::uint64_t seed);

// Rows that tie everywhere, so that the sort's order among equal entries
// decides the ranks: few distinct values, duplicate and constant items,
// sizes on both sides of the insertion threshold, missing values too.
Case tie_heavy_case(std::uint64_t seed);

// Bitwise equality, except that any NaN matches any NaN.
bool same_bits(double a, double b);
// Index of the first cell that differs, or -1.
long first_difference(const std::vector<double> &a, const std::vector<double> &b);

}  // namespace testing_support
