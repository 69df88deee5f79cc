/*
 * Ranks one row of doubles. Short rows go straight to rank_values; longer ones are sorted first,
 * and when that sort does not already yield the ranks, the values are replaced by class numbers
 * that class_quicksort puts in order. The buffers come from a RankWork made beforehand, and a
 * process-wide atomic can force a route.
 */
#include "fast_ranking.h"

#include <atomic>
#include <cstddef>
#include <limits>

#include "ranking.h"

namespace tovi {

namespace {
std::atomic<RankRoute> forced_route{RankRoute::automatic};
}

// Has to be built for the count that rank_row gets: above class_max_count no entries are
// allocated, so such a RankWork cannot serve a shorter row that needs classes.
RankWork::RankWork(int count) : sort(count >= fast_sort_min_count ? count : 0) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    index.resize(n);
    if (count >= fast_sort_min_count && count <= class_max_count) entries.resize(n);
}

void rank_row(int count, double *row, RankWork &work, int *rank) {
    const RankRoute route = forced_rank_route();
    if (count < fast_sort_min_count || route == RankRoute::quicksort_only) {
        rank_values(count, row, work.index.data(), rank);
        return;
    }
    // A row without ties or NaN comes back ranked, unless the classes are forced.
    const SortedItems sorted = sort_items(count, row, work.sort, route == RankRoute::classes_always ? nullptr : rank);
    if (sorted.ranked) return;
    const std::uint64_t *words = sorted.words;
    if (count > class_max_count) {
        rank_values(count, row, work.index.data(), rank);
        return;
    }
    // The class of an entry is the number of distinct values below it.
    ClassEntry *e = work.entries.data();
    const std::uint64_t *keys = sorted.keys;
    auto same = [row, keys](int a, int b) { return keys ? keys[a] == keys[b] : row[a] == row[b]; };
    const float nan_class = std::numeric_limits<float>::quiet_NaN();
    int cls = 0;
    for (int q = 0; q < count; ++q) {
        const int item = item_of(words[q]);
        // For the row {5, 2, 5} the sorted values are 2, 5, 5, so the items get classes 1, 0 and
        // 1.
        if (q > 0 && !same(item, item_of(words[q - 1]))) ++cls;
        e[item] = ClassEntry{row[item] != row[item] ? nan_class : static_cast<float>(cls), item};
    }
    class_quicksort(e, count);
    for (int q = 0; q < count; ++q) rank[e[q].item] = q + 1;
}

void force_rank_route(RankRoute route) { forced_route.store(route, std::memory_order_relaxed); }
RankRoute forced_rank_route() { return forced_route.load(std::memory_order_relaxed); }

}  // namespace tovi
