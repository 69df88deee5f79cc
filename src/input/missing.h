// The missing code (TOVI_MISSING_CODE): a coordinate holding it is missing
// when a call says its data may have missing values.
#pragma once

#include "tovi_ext.h"

namespace tovi {

inline constexpr double missing_code = TOVI_MISSING_CODE;
inline constexpr double missing_tol = 1e-12;

// Only the code itself lies this close; NaN is a present value.
inline bool is_missing(double v) {
    const double d = v - missing_code;
    return (d < 0 ? -d : d) < missing_tol;
}

}  // namespace tovi
