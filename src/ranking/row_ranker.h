// Ranks of one dissimilarity row, by the quickest route that gives the ranks
// of rank_values.
//
// When a row holds no NaN and no two IEEE-equal entries (-0.0 equals 0.0),
// its ranks are fixed by the order of the values alone, and any correct sort
// gives them: the radix sorts of radix_sort.h. Where equal entries or NaN
// occur, which of them gets which rank is decided by the quicksort's exact
// sequence of moves, so that quicksort is replayed on the entries' classes
// (class_sort.h).
#pragma once

#include <optional>
#include <vector>

#include "ranking/class_sort.h"
#include "ranking/few_values.h"
#include "ranking/radix_sort.h"

namespace tovi {

// Rows shorter than this go straight to rank_values, which is quicker there.
inline constexpr int fast_sort_min_count = 64;

// For tests: which route rows take.
enum class RankRoute {
    automatic,       // radix sort, classes where there are ties or NaN
    quicksort_only,  // rank_values on the doubles, every row
    classes_always,  // the class quicksort even for rows without ties
};

// Scratch for one row, reused for every row of a call.
struct RankWork {
    explicit RankWork(int count);
    // The route and the few-valued rows' kernels, as forced (force_rank_route,
    // force_isa) when the work is made: read once per call, never per row.
    RankRoute route;
    FewValueClasses few_value_classes;
    SortWork sort;
    ClassWork classes;
    std::vector<int> index;
};

// The rank of every entry of row (count entries), as rank_values gives it.
// The row may be left in any order.
void rank_row(int count, double *row, RankWork &work, int *rank);

// For tests: the route of the rows of calls that start from now on.
void force_rank_route(RankRoute route);
RankRoute forced_rank_route();

// Ranks rows of nitem entries as qtovi does (rank_row), with scratch
// of its own: one per thread. The scratch is made at the first row, so that
// a thread whose rows all take the selection route never holds it.
class RowRanker {
public:
    explicit RowRanker(int nitem) : nitem_(nitem) {}
    // rank[i] = the rank (1 = smallest) of row[i]; the row is left in any
    // order. Throws std::bad_alloc (the first time).
    void rank(double *row, int *rank) {
        if (!work_) work_.emplace(nitem_);
        rank_row(nitem_, row, *work_, rank);
    }
    int nitem() const { return nitem_; }

private:
    int nitem_;
    std::optional<RankWork> work_;
};

}  // namespace tovi
