// The rank windows of a row: the neighbourhood size of a fraction, the
// bounds of its near and far windows, and the near window's rule, written
// here once for the selection of window items, the score's sums (item by
// item and in lanes) and the quality measures' rank error.
#pragma once

#include <cstdint>

namespace tovi {

// Bounds of the rank windows are 32-bit sums that wrap on overflow.
inline int wrapping_add(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline int wrapping_sub(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// t = trunc(nitem * fraction) through a signed 64-bit integer, keeping its
// low 32 bits; a NaN or out-of-range product gives 0.
inline int neighbourhood_size(int nitem, double fraction) {
    const double product = static_cast<double>(nitem) * fraction;
    // -2^63 is exact in double; every double in [-2^63, 2^63) truncates into range.
    constexpr double limit = 9223372036854775808.0;
    const std::int64_t wide = (product >= -limit && product < limit) ? static_cast<std::int64_t>(product)
                                                                     : INT64_MIN;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

// Near: ranks 2 .. near_last; far: ranks far_first .. nitem.
struct WindowBounds {
    int near_last, far_first;
};

// The near window of t items ends at rank t + 1: it holds the t nearest
// items but the row's own.
inline int near_window_last(int t) { return wrapping_add(t, 1); }

// The windows of t = neighbourhood_size(nitem, fraction).
inline WindowBounds window_bounds(int nitem, int t) {
    return {near_window_last(t), wrapping_add(wrapping_sub(nitem, t), 1)};
}

// The near window's rule: ranks 2 .. near_last. Rank 1 is never in it (the
// row's own item, where nothing ties it); any rank outside 1 .. nitem, such
// as 0 for a rank not known, neither.
inline bool in_near_window(int rank, int near_last) { return (2 <= rank) & (rank <= near_last); }

// The same rule for lanes of ints, one comparison per window: for ranks in
// 1 .. nitem, in_near_window(a, near_last) || in_near_window(b, near_last)
// holds exactly when near_window_key(a, b) <= near_window_limit(near_last,
// nitem). The key sets rank 1 aside (as never, above every limit) and takes
// the smaller rank; the limit clamps near_last to nitem, so that a bound
// the wrapping made large stays below never. T: int, or a GCC vector of
// ints with one, never and the result splat across it.
template <class T>
inline T near_window_key(T a, T b, T one, T never) {
    const T a_near = a == one ? never : a, b_near = b == one ? never : b;
    return a_near < b_near ? a_near : b_near;
}
inline int near_window_limit(int near_last, int nitem) { return near_last < nitem ? near_last : nitem; }

}  // namespace tovi
