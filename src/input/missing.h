// The missing code: a coordinate holding -1e20 is missing when a call says
// its data may have missing values.
#pragma once

namespace tovi {

inline constexpr double missing_code = -1e20;
inline constexpr double missing_tol = 1e-12;

// Only the code itself lies this close to -1e20; NaN is a present value.
inline bool is_missing(double v) {
    const double d = v - missing_code;
    return (d < 0 ? -d : d) < missing_tol;
}

}  // namespace tovi
