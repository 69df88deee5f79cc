// What the fuzz targets share: bytes read as a call's arguments, with small
// integers, ties and the values on the edges of the arithmetic made common,
// and the comparison of results (every NaN matches every NaN).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace fuzz {

// Bytes past the end read as 0, so that every input is a whole call.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    double raw_double() {
        std::uint8_t b[8];
        for (std::uint8_t &v : b) v = byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Values that sit on the edges of the arithmetic: the missing code and its
// neighbours, signed zeros, subnormals, squares that overflow, and NaN.
inline const double special_values[] = {
    nan_value, inf, -inf, 0.0, -0.0, -1e20, -1e20, -1e20,
    std::nextafter(-1e20, -inf), std::nextafter(-1e20, 0.0), 1e300, -1e300, 1e154, -1e154, 1.4e154, 5e-324,
    -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-300, 1e20, 0.1, 1.0 / 3.0, 1e16,
};
inline constexpr int special_count = sizeof special_values / sizeof special_values[0];

// Mostly small integers, so that ties and duplicate items are common:
// selector < 0x80 an integer -4 .. 4, < 0xC0 an eighth in -4 .. 4, < 0xF0 a
// special value, else the 8 raw bytes that follow.
inline double value(Reader &in) {
    const int s = in.byte();
    if (s < 0x80) return (s % 9) - 4;
    if (s < 0xC0) return (s - 0x80) / 8.0 - 4.0;
    if (s < 0xF0) return special_values[(s - 0xC0) % special_count];
    return in.raw_double();
}

inline const double special_fractions[] = {
    0.0, 1.0, 1.5, -0.25, nan_value, 1e300, -1e300, inf,
    -inf, 0.29, 0.3, 0.999999999, 5e-324, -0.0, 0.5, 1e10,
};
inline constexpr int special_fraction_count = sizeof special_fractions / sizeof special_fractions[0];

// selector < 0xE0 a multiple of 1/200, < 0xF0 a special fraction, else the
// 8 raw bytes that follow.
inline double fraction(Reader &in) {
    const int s = in.byte();
    if (s < 0xE0) return s / 200.0;
    if (s < 0xF0) return special_fractions[(s - 0xE0) % special_fraction_count];
    return in.raw_double();
}

inline int pick(Reader &in, std::initializer_list<int> options) {
    return options.begin()[in.byte() % options.size()];
}

inline bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Unchanged to the bit, as an input must stay.
inline bool same_doubles(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace fuzz
