// Sums of quotients that come out the same to the bit however the terms are
// grouped: each quotient p / q is taken once as its correctly rounded double
// and cut, toward zero, to whole units and 42 bits after the point; the
// pieces are integers, which add up exactly in any order and across any
// split of the items.
//
// The error of one term is below 2^-42 (the cut) plus 2^-53 of its value
// (the division): a sum of m terms is within m 2^-42 + 2^-53 |sum| of the
// exact one, whichever threads or tasks made it.
#pragma once

#include <cstdint>

namespace tovi {

// Bits after the point, and the fraction's two 21-bit halves (each piece
// then converts from a double to a 32-bit int, which vector units do).
inline constexpr int fixed_fraction_bits = 42;
inline constexpr int fixed_half_bits = 21;
inline constexpr std::int64_t fixed_unit = std::int64_t{1} << fixed_fraction_bits;

// q cut toward zero: q = whole + (high 2^21 + low) 2^-42 + a remainder below
// 2^-42 in size, each piece with q's sign. |q| < 2^31.
struct CutQuotient {
    std::int32_t whole, high, low;
};
inline CutQuotient cut_quotient(double q) {
    const std::int32_t whole = static_cast<std::int32_t>(q);
    // Every step is exact: the integer part taken off, and scalings by
    // powers of two.
    const double f = (q - static_cast<double>(whole)) * 0x1p21;
    const std::int32_t high = static_cast<std::int32_t>(f);
    const std::int32_t low = static_cast<std::int32_t>((f - static_cast<double>(high)) * 0x1p21);
    return {whole, high, low};
}

// A running sum in units of 2^-42.
inline __int128 fixed_units(const CutQuotient &c) {
    return (static_cast<__int128>(c.whole) << fixed_fraction_bits) +
           (static_cast<__int128>(c.high) << fixed_half_bits) + c.low;
}
inline __int128 fixed_quotient(double numerator, double denominator) {
    return fixed_units(cut_quotient(numerator / denominator));
}

// A sum kept as two 64-bit integers, whole units and a fraction 0 .. 2^42 - 1
// (for the sums that hosts add up column by column): from units, and back.
struct FixedPair {
    std::int64_t whole, fraction;
};
inline FixedPair fixed_pair(__int128 units) {
    return {static_cast<std::int64_t>(units >> fixed_fraction_bits),
            static_cast<std::int64_t>(units & (fixed_unit - 1))};
}
inline __int128 pair_units(std::int64_t whole, std::int64_t fraction) {
    return static_cast<__int128>(whole) * fixed_unit + fraction;
}

}  // namespace tovi
