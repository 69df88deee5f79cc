#include "ranking/row_ranker.h"

#include <cstddef>

#include "ranking/quicksort.h"
#include "ranking/row_classes.h"

namespace tovi {

RankWork::RankWork(int count, const Routes &routes)
    : route(routes.rank),
      few_value_classes(few_value_classes_for(routes.isa)),
      sort(count >= fast_sort_min_count ? count : 0),
      classes(count >= fast_sort_min_count && count <= class_max_count ? count : 0) {
    index.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
}

RowLeft rank_row(int count, double *row, RankWork &work, int *rank) {
    const RankRoute route = work.route;
    // rank_values sorts the row in place; every other route only reads it.
    if (count < fast_sort_min_count || route == RankRoute::quicksort_only) {
        rank_values(count, row, work.index.data(), rank);
        return RowLeft::by_rank;
    }
    // A row of a few values (a low-dimensional embedding, a grid) needs no sort
    // to find its classes.
    RowClasses few;
    if (count <= class_max_count && classes_of_few_values(count, row, work.few_value_classes, work.classes, few)) {
        class_ranks(count, work.classes, few, rank);
        return RowLeft::as_given;
    }
    // A row without ties or NaN comes back ranked, unless the routes ask for the classes.
    const SortedItems sorted = sort_items(count, row, work.sort, route == RankRoute::classes_always ? nullptr : rank);
    if (sorted.ranked) return RowLeft::as_given;
    if (count > class_max_count) {
        rank_values(count, row, work.index.data(), rank);
        return RowLeft::by_rank;
    }
    const RowClasses classes = classes_from_sorted(count, row, sorted, work.classes);
    class_ranks(count, work.classes, classes, rank);
    return RowLeft::as_given;
}

}  // namespace tovi
