#include "fast_ranking.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ranking.h"

namespace tovi {

namespace {

std::atomic<RankRoute> forced_route{RankRoute::automatic};

constexpr std::uint64_t nan_key = ~std::uint64_t{0};

// Unsigned keys in the order of the doubles; -0.0 and 0.0 share one key, and
// every NaN gets the largest, above +infinity.
inline std::uint64_t order_key(double v) {
    if (v != v) return nan_key;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

constexpr int digit_bits[3] = {11, 11, 10};
constexpr int digit_shift[3] = {32, 43, 54};

// Stable LSD radix sort of words by their upper 32 bits. A digit that every
// word shares is skipped.
void radix_sort_upper(std::uint64_t *&words, std::uint64_t *&spare, int n) {
    static_assert(digit_shift[2] + digit_bits[2] == 64);
    std::uint32_t counts[3][2048] = {};
    for (int q = 0; q < n; ++q) {
        const std::uint64_t w = words[q];
        ++counts[0][(w >> digit_shift[0]) & 2047];
        ++counts[1][(w >> digit_shift[1]) & 2047];
        ++counts[2][(w >> digit_shift[2]) & 1023];
    }
    for (int p = 0; p < 3; ++p) {
        const int shift = digit_shift[p];
        const std::uint64_t mask = (std::uint64_t{1} << digit_bits[p]) - 1;
        std::uint32_t *count = counts[p];
        if (count[(words[0] >> shift) & mask] == static_cast<std::uint32_t>(n)) continue;
        std::uint32_t sum = 0;
        for (int b = 0; b <= static_cast<int>(mask); ++b) {
            const std::uint32_t c = count[b];
            count[b] = sum;
            sum += c;
        }
        for (int q = 0; q < n; ++q) {
            const std::uint64_t w = words[q];
            spare[count[(w >> shift) & mask]++] = w;
        }
        std::swap(words, spare);
    }
}

inline int item_of(std::uint64_t word) { return static_cast<int>(word & 0xffffffffu); }

// Orders a run of words that share their upper key half by the whole key.
// Reports whether two words of the run have equal keys.
bool order_run(std::uint64_t *run, int length, const std::uint64_t *keys) {
    auto less = [keys](std::uint64_t a, std::uint64_t b) { return keys[item_of(a)] < keys[item_of(b)]; };
    if (length <= 16) {
        for (int m = 1; m < length; ++m) {
            const std::uint64_t w = run[m];
            int q = m - 1;
            for (; q >= 0 && less(w, run[q]); --q) run[q + 1] = run[q];
            run[q + 1] = w;
        }
    } else {
        std::sort(run, run + length, less);
    }
    for (int m = 1; m < length; ++m)
        if (keys[item_of(run[m])] == keys[item_of(run[m - 1])]) return true;
    return false;
}

inline void exchange(ClassEntry *e, int p, int q) { std::swap(e[p], e[q]); }

// rank_values, step for step, on class entries: the same comparisons with the
// same outcomes (float comparisons are false with NaN as the doubles' are),
// so the same exchanges and the same final order.
void class_quicksort(ClassEntry *e, int count) {
    int stack[2 * work_stack_pairs];
    int pending = 0;
    int lo = 0;
    int hi = count - 1;
    for (;;) {
        if (hi - lo < 7) {
            for (int m = lo + 1; m <= hi; ++m) {
                const ClassEntry v = e[m];
                int q = m - 1;
                for (; q >= lo && !(e[q].value <= v.value); --q) e[q + 1] = e[q];
                e[q + 1] = v;
            }
            if (pending == 0) break;
            --pending;
            lo = stack[2 * pending];
            hi = stack[2 * pending + 1];
            continue;
        }
        const int mid = lo + (hi - lo) / 2;
        exchange(e, mid, lo + 1);
        if (e[lo].value > e[hi].value) exchange(e, lo, hi);
        if (e[lo + 1].value > e[hi].value) exchange(e, lo + 1, hi);
        if (e[lo].value > e[lo + 1].value) exchange(e, lo, lo + 1);

        const ClassEntry pivot = e[lo + 1];
        const float v = pivot.value;
        int u = lo + 1;
        int w = hi;
        for (;;) {
            do ++u; while (e[u].value < v);
            do --w; while (e[w].value > v);
            if (w < u) break;
            exchange(e, u, w);
        }
        e[lo + 1] = e[w];
        e[w] = pivot;

        if (pending == work_stack_pairs) std::exit(1);
        if (hi - u + 1 >= w - lo) {
            stack[2 * pending] = u;
            stack[2 * pending + 1] = hi;
            hi = w - 1;
        } else {
            stack[2 * pending] = lo;
            stack[2 * pending + 1] = w - 1;
            lo = u;
        }
        ++pending;
    }
}

}  // namespace

RankWork::RankWork(int count) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    index.resize(n);
    if (count >= radix_min_count) {
        keys.resize(n);
        words.resize(n);
        spare.resize(n);
        if (count <= class_max_count) entries.resize(n);
    }
}

void rank_row(int count, double *row, RankWork &work, int *rank) {
    const RankRoute route = forced_rank_route();
    if (count < radix_min_count || route == RankRoute::quicksort_only) {
        rank_values(count, row, work.index.data(), rank);
        return;
    }
    std::uint64_t *keys = work.keys.data();
    std::uint64_t *words = work.words.data();
    std::uint64_t *spare = work.spare.data();
    bool special = false;  // a NaN, or two equal entries
    for (int q = 0; q < count; ++q) {
        const std::uint64_t key = order_key(row[q]);
        special |= key == nan_key;
        keys[q] = key;
        words[q] = (key & 0xffffffff00000000u) | static_cast<std::uint32_t>(q);
    }
    radix_sort_upper(words, spare, count);
    for (int s = 0; s < count;) {
        int e = s + 1;
        while (e < count && (words[e] >> 32) == (words[s] >> 32)) ++e;
        if (e - s > 1) special |= order_run(words + s, e - s, keys);
        s = e;
    }
    if (!special && route != RankRoute::classes_always) {
        for (int q = 0; q < count; ++q) rank[item_of(words[q])] = q + 1;
        return;
    }
    if (count > class_max_count) {
        rank_values(count, row, work.index.data(), rank);
        return;
    }
    // The class of an entry is the number of distinct values below it.
    ClassEntry *e = work.entries.data();
    int cls = 0;
    for (int q = 0; q < count; ++q) {
        const int item = item_of(words[q]);
        if (q > 0 && keys[item] != keys[item_of(words[q - 1])]) ++cls;
        e[item].value = keys[item] == nan_key ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(cls);
        e[item].item = item;
    }
    class_quicksort(e, count);
    for (int q = 0; q < count; ++q) rank[e[q].item] = q + 1;
}

void force_rank_route(RankRoute route) { forced_route.store(route, std::memory_order_relaxed); }
RankRoute forced_rank_route() { return forced_route.load(std::memory_order_relaxed); }

}  // namespace tovi
