// Two results of tovi_shepard compared field by field, to the bit (the
// struct's padding holds no value, so memcmp of the whole struct would not do).
#pragma once

#include <cstring>

#include "tovi_ext.h"

namespace testing_support {

inline bool same_figures(const tovi_shepard_figures &a, const tovi_shepard_figures &b) {
    const double da[] = {a.normalized_stress, a.scale_normalized_stress, a.scale, a.pearson_r, a.spearman_rho,
                         a.x_low, a.x_high, a.y_low, a.y_high};
    const double db[] = {b.normalized_stress, b.scale_normalized_stress, b.scale, b.pearson_r, b.spearman_rho,
                         b.x_low, b.x_high, b.y_low, b.y_high};
    return std::memcmp(da, db, sizeof da) == 0 && a.pairs == b.pairs && a.left_out == b.left_out &&
           a.spearman_pairs == b.spearman_pairs && a.spearman_sampled == b.spearman_sampled;
}

}  // namespace testing_support
