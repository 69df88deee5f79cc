// The rank windows of one fraction and the cell's sum over the items they
// select, item by item: one form for the full rows (score_cells) and for the
// window items alone (score_window_items), so that both add in one order.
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

// The windows of t = neighbourhood_size(nitem, fraction).
inline WindowBounds window_bounds(int nitem, int t) {
    return {wrapping_add(t, 1), wrapping_add(wrapping_sub(nitem, t), 1)};
}

// One step of a cell's sum, taken one addition at a time in item order:
// where nbhd (1 near, 2 far, 3 either; any other value none) selects the
// item that the two representations rank a and b, adds |a - b| to the cell
// and counts the item. The sum ends with cell / count; the cell is never
// cleared first.
inline void add_if_selected(double &cell, int &count, int nbhd, WindowBounds w, int a, int b) {
    // Plain copies of the bounds: read through w, g++ 12 keeps the test of
    // nbhd inside a caller's loop instead of choosing once before it.
    const int near_last = w.near_last, far_first = w.far_first;
    const bool near = (2 <= a && a <= near_last) || (2 <= b && b <= near_last);
    const bool far = a >= far_first || b >= far_first;
    const bool chosen = nbhd == 1 ? near : nbhd == 2 ? far : nbhd == 3 ? (near || far) : false;
    if (!chosen) return;
    cell = cell + static_cast<double>(a > b ? a - b : b - a);
    ++count;
}

}  // namespace tovi
