// input/, the first stage. In: the caller's coordinate matrices. Out: the
// call's own copy of each in lane panels (here), with missing values marked
// (missing.h) and rows standardised where the measure wants it
// (standardize.h), for dissimilarity/.
//
// The call's own copy of one input matrix, in panels of lane_block items:
// within a panel, coordinate c of its items lies contiguous, so that one load
// feeds the same coordinate of several items into separate lanes, and the
// panels follow each other, so that a pass over the items reads memory
// straight through. The last panel is padded with zeros; the padding's
// results are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/lanes.h"

namespace tovi {

// Grows a vector without writing its new elements: the copy writes every
// one, and the pages are first touched by the threads that write them
// rather than zero-filled by one thread beforehand.
template <class T>
struct Uninitialized : std::allocator<T> {
    Uninitialized() = default;
    template <class U>
    Uninitialized(const Uninitialized<U> &) noexcept {}
    template <class U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... A>
    void construct(U *p, A &&...a) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};

struct Panels {
    int dim = 0;              // coordinates per item; 0 when the argument was 0 or less
    int nitem = 0;
    std::size_t stride = 0;   // nitem rounded up to lane_block
    std::vector<double, Uninitialized<double>> values;  // coordinate c of item i at at(i) + c * lane_block
    // When asked for, in the same places: -1 where the value is missing (the
    // scalar is_missing), 0 elsewhere, so that the test is made once per
    // value and the kernels widen it to a select mask. A byte each, so that
    // the marks add an eighth to the memory the kernels read. Empty otherwise.
    std::vector<std::int8_t, Uninitialized<std::int8_t>> missing;
    // Each item's sum of squares (stride entries), for a metric whose kernel
    // finishes with them; empty otherwise.
    std::vector<double> squares;

    std::size_t offset(std::size_t i) const {
        return (i / lane_block) * lane_block * static_cast<std::size_t>(dim) + i % lane_block;
    }
    // Item i's first coordinate; the next ones follow lane_block apart.
    const double *at(std::size_t i) const { return values.data() + offset(i); }
    double *at(std::size_t i) { return values.data() + offset(i); }
    const std::int8_t *missing_at(std::size_t i) const { return missing.data() + offset(i); }
};

// mat is nitem x dim, column-major. With standardize set, every item's row is
// standardised by standardize_row, exactly as if done on a row-major copy.
// With mark_missing set, missing is filled. Over threads threads (the
// caller's and threads - 1 started and joined here; one starts none), each
// copying runs of panels: the same bits for any count. Throws std::bad_alloc.
Panels copy_panels(const double *mat, int nitem, int dim, bool standardize, bool mark_missing, int threads = 1);

}  // namespace tovi
