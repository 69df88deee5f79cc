#include "ranking/equal_runs.h"

#include <algorithm>
#include <utility>

#include "ranking/class_sort.h"
#include "ranking/quicksort.h"

namespace tovi {

namespace {

// The moves of the quicksort on a uniform run a[lo .. hi], with the pending
// sub-ranges taken in the sort's order. Pieces of at most piece_max entries
// (at least insertion_max) are handed to finish instead of being split, and
// the entries a partition leaves between its sides, in their final places, to
// placed.
template <typename T, typename Finish, typename Placed>
void equal_moves(T *a, int lo, int hi, int piece_max, Finish finish, Placed placed) {
    WorkStack stack;
    for (;;) {
        if (hi - lo + 1 <= piece_max) {
            finish(lo, hi);
            if (stack.empty()) break;
            stack.pop(lo, hi);
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        std::swap(a[mid], a[lo + 1]);
        const T pivot = a[lo + 1];
        // The scans step one entry each and exchange, from lo + 2 and hi - 1
        // inwards, until they cross after k steps: a reversal.
        const int k = (hi - lo - 1) / 2 + 1;
        const int u = lo + 1 + k;
        const int w = hi - k;
        std::reverse(a + lo + 2, a + hi);
        a[lo + 1] = a[w];
        a[w] = pivot;
        placed(w, u - 1);
        // A run of at most 2^24 entries never fills the stack.
        stack.defer_longer(lo, hi, u, w);
    }
}

template <bool nan>
void make_order(std::uint16_t *order, int length) {
    for (int k = 0; k < length; ++k) order[k] = static_cast<std::uint16_t>(k);
    auto insertion = [order](int lo, int hi) {
        if (nan) std::reverse(order + lo, order + hi + 1);
    };
    equal_moves(order, 0, length - 1, insertion_max, insertion, [](int, int) {});
}

}  // namespace

const std::uint16_t *EqualRuns::order(int length, bool nan) {
    std::vector<int> &start = start_[nan];
    if (start.empty()) start.assign(equal_run_table_max + 1, -1);
    const std::size_t l = static_cast<std::size_t>(length);
    if (start[l] < 0) {
        const std::size_t at = orders_.size();
        orders_.resize(at + static_cast<std::size_t>(length));
        if (nan)
            make_order<true>(orders_.data() + at, length);
        else
            make_order<false>(orders_.data() + at, length);
        start[l] = static_cast<int>(at);
    }
    return orders_.data() + start[l];
}

const EqualRuns::Leaf *EqualRuns::leaves(int length, int &leaf_count) {
    if (leaf_start_.empty()) {
        leaf_start_.assign(equal_run_table_max + 1, -1);
        leaf_count_.assign(equal_run_table_max + 1, 0);
    }
    const std::size_t l = static_cast<std::size_t>(length);
    if (leaf_start_[l] < 0) {
        const std::size_t at = leaves_.size();
        // The moves are only followed for where the leaves fall.
        std::uint16_t scratch[equal_run_table_max];
        equal_moves(
            scratch, 0, length - 1, insertion_max,
            [this](int first, int last) {
                leaves_.push_back(Leaf{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)});
            },
            [](int, int) {});
        leaf_start_[l] = static_cast<int>(at);
        leaf_count_[l] = static_cast<int>(leaves_.size() - at);
    }
    leaf_count = leaf_count_[l];
    return leaves_.data() + leaf_start_[l];
}

void EqualRuns::rank_run(ClassEntry *e, int lo, int hi, bool nan, int *rank) {
    auto gather = [this, e, nan, rank](int from, int to) {
        const std::uint16_t *final_order = order(to - from + 1, nan);
        for (int k = 0; k <= to - from; ++k) rank[e[from + final_order[k]].item] = from + k + 1;
    };
    auto placed = [e, rank](int from, int to) {
        for (int q = from; q <= to; ++q) rank[e[q].item] = q + 1;
    };
    equal_moves(e, lo, hi, equal_run_table_max, gather, placed);
}

void EqualRuns::rank_mixed_run(ClassEntry *e, int lo, int hi, int *rank) {
    auto finish = [this, e, rank](int from, int to) {
        const int length = to - from + 1;
        const std::uint16_t *partitioned = order(length, false);
        int leaf_count = 0;
        const Leaf *leaf = leaves(length, leaf_count);
        ClassEntry piece[equal_run_table_max];
        for (int k = 0; k < length; ++k) piece[k] = e[from + partitioned[k]];
        for (int k = 0; k < leaf_count; ++k) insertion_sort(piece, leaf[k].first, leaf[k].last);
        for (int k = 0; k < length; ++k) rank[piece[k].item] = from + k + 1;
    };
    auto placed = [e, rank](int from, int to) {
        for (int q = from; q <= to; ++q) rank[e[q].item] = q + 1;
    };
    equal_moves(e, lo, hi, equal_run_table_max, finish, placed);
}

}  // namespace tovi
