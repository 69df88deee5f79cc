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
#include "ranking/routes.h"

namespace tovi {

// Rows shorter than this go straight to rank_values, which is quicker there.
inline constexpr int fast_sort_min_count = 64;

// Scratch for one row, reused for every row of a call.
struct RankWork {
    // The route and the few-valued rows' kernels of the call's routes.
    RankWork(int count, const Routes &routes);
    RankRoute route;
    FewValueClasses few_value_classes;
    SortWork sort;
    ClassWork classes;
    std::vector<int> index;
};

// How rank_row leaves the row: as it was, or sorted, each entry moved to
// its rank (row[r - 1] holds the entry of rank r), as rank_values leaves it.
enum class RowLeft { as_given, by_rank };

// The rank of every entry of row (count entries), as rank_values gives it,
// and how the row is left (for a caller that reads its values after).
RowLeft rank_row(int count, double *row, RankWork &work, int *rank);

// Ranks rows of nitem entries as qtovi does (rank_row), with scratch
// of its own: one per thread. The scratch is made at the first row, so that
// a thread whose rows all take the selection route never holds it.
class RowRanker {
public:
    RowRanker(int nitem, const Routes &routes) : nitem_(nitem), routes_(routes) {}
    // rank[i] = the rank (1 = smallest) of row[i]; the row is left as it
    // was or by rank, as the result says. Throws std::bad_alloc (the first
    // time).
    RowLeft rank(double *row, int *rank) {
        if (!work_) work_.emplace(nitem_, routes_);
        return rank_row(nitem_, row, *work_, rank);
    }
    int nitem() const { return nitem_; }

private:
    int nitem_;
    Routes routes_;
    std::optional<RankWork> work_;
};

}  // namespace tovi
