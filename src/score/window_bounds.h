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

// Near: ranks 2 .. near_last; far: ranks far_first .. nitem.
struct WindowBounds {
    int near_last, far_first;
};

// The windows of t = neighbourhood_size(nitem, fraction).
inline WindowBounds window_bounds(int nitem, int t) {
    return {wrapping_add(t, 1), wrapping_add(wrapping_sub(nitem, t), 1)};
}

// Whether nbhd (1 near, 2 far, 3 either; any other value none) selects the
// item that the two representations rank a and b.
inline bool selects(int nbhd, WindowBounds w, int a, int b) {
    const bool near = (2 <= a && a <= w.near_last) || (2 <= b && b <= w.near_last);
    const bool far = a >= w.far_first || b >= w.far_first;
    return nbhd == 1 ? near : nbhd == 2 ? far : nbhd == 3 ? (near || far) : false;
}

// One cell's sum, taken one addition at a time in the order of the calls
// to add, then divided by the number of items selected. The cell is never
// cleared first.
class CellSum {
public:
    CellSum(double &cell, int nbhd, WindowBounds bounds) : cell_(cell), nbhd_(nbhd), bounds_(bounds) {}

    void add(int a, int b) {
        if (!selects(nbhd_, bounds_, a, b)) return;
        cell_ = cell_ + static_cast<double>(a > b ? a - b : b - a);
        ++count_;
    }
    void finish() { cell_ = cell_ / static_cast<double>(count_); }

private:
    double &cell_;
    int nbhd_;
    WindowBounds bounds_;
    int count_ = 0;
};

}  // namespace tovi
