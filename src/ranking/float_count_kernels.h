// The counts of the selection by blocks (ranking/block_counts.h) for a GCC
// vector V of doubles: a block of a row is rounded to single precision in
// the first-level cache and compared there with the row's values, twice as
// many per vector as doubles; the few entries that the floats leave
// undecided are counted on the block's doubles, which are still in cache.
//
// Why the counts are exact. Rounding to single precision is monotone: an
// entry whose float is below a value's float is below the value, one whose
// float is above is above. Only entries whose float equals the value's are
// undecided, and a block holding any is counted again on its doubles, for
// that value. A block that holds the value's own entry (the entry of its
// item, with the value's bits: one such entry shares the value's float) and
// no other entry with its float is decided by the floats: below from them,
// and one entry equal.
//
// Whether a value's float is held by other entries of the block is asked of
// most values at once, through the table of ranking/window_scan.h
// (ValuePlan): the entries of a block that find their float in the table
// number the sum, over the tabled values, of the entries that hold each
// one's float. The values whose own entry lies in the block are each held
// at least once there, so where the sum is their number, no tabled value's
// float is held by any other entry of the block. Otherwise every tabled
// value is counted again on the doubles of that block. The other values
// are compared for equality one by one. Up to 4 × lanes values per row are
// compared so; more are placed by a binary search per entry among the
// values, on the doubles.
//
// Included by one translation unit per instruction set, each compiled with
// its own flags; every name that holds code is a template on V, so that no
// two units define one name differently.
#pragma once

#include <cstring>
#include <limits>
#include <memory>

#include "common/vector_ops.h"
#include "ranking/block_counts.h"
#include "ranking/window_scan.h"

namespace tovi::kernels {

// The n entries of a block rounded to single precision, as wide as V.
template <class V>
void round_to_floats(int n, const double *row, float *out) {
    // The floats of as many lanes as V has doubles.
    using H = typename FloatsOf<sizeof(V) / 2>::type;
    constexpr int L = lanes<V>;
    int i = 0;
    for (; i + L <= n; i += L) {
        const H h = __builtin_convertvector(load<V>(row + i), H);
        std::memcpy(out + i, &h, sizeof h);
    }
    for (; i < n; ++i) out[i] = static_cast<float>(row[i]);
}

template <class V>
class BlockCounter final : public BlockCounts {
public:
    // Entries rounded at a time: 8 KiB of floats.
    static constexpr int stretch = 2048;
    // Up to this many values a row is counted through the floats, more by
    // a binary search (the comparing costs a compare and an add per value
    // and vector, the search log2(m) steps per entry).
    static constexpr int compared_most = 4 * lanes<V>;
    static_assert(compared_most <= ValuePlan<V>::most);

    explicit BlockCounter(int rows) : rows_(new Row[static_cast<std::size_t>(rows)]) {}

    void start(int k, int m, const double *values, const int *items, int *below, int *equal) override {
        Row &r = rows_[static_cast<std::size_t>(k)];
        r.m = m;
        r.values = values;
        r.items = items;
        r.below = below;
        r.equal = equal;
        for (int q = 0; q <= m; ++q) below[q] = equal[q] = 0;
        if (m == 0 || m > compared_most) return;
        float f[static_cast<std::size_t>(compared_most)];
        for (int q = 0; q < m; ++q) f[q] = static_cast<float>(values[q]);
        r.plan.make(m, f, 0);
        for (int at = 0; at < ValuePlan<V>::room; ++at) {
            r.exact[at] = 0;
            r.own[at] = -1;
            r.lt[at] = r.eq[at] = 0;
            if (!r.plan.listed(at)) continue;
            r.exact[at] = values[r.plan.order[at]];
            r.own[at] = items[r.plan.order[at]];
        }
    }

    void count(int k, int len, const double *block, int first) override {
        Row &r = rows_[static_cast<std::size_t>(k)];
        if (r.m == 0) return;
        if (r.m > compared_most) {
            for (int i = 0; i < len; ++i) {
                const double v = block[i];
                const int lo = keys_at_or_below(r.values, r.m, v, [](double d) { return d; });
                ++r.below[lo];
                if (lo > 0 && r.values[lo - 1] == v) ++r.equal[lo - 1];
            }
            return;
        }
        for (int i0 = 0; i0 < len; i0 += stretch)
            count_stretch_of(r, len - i0 < stretch ? len - i0 : stretch, block + i0, first + i0);
    }

    void finish(int k) override {
        Row &r = rows_[static_cast<std::size_t>(k)];
        const int m = r.m;
        if (m == 0) return;
        if (m > compared_most) {
            // below[p]: entries with exactly p values at or below them, so
            // the q-th value lies above those of p = 0 .. q; equal[q]: the
            // entries equal to it, counted at the last value of a run of
            // equal values.
            int running = 0;
            for (int q = 0; q < m; ++q) {
                running += r.below[q];
                r.below[q] = running;
            }
            for (int q = m - 2; q >= 0; --q)
                if (r.values[q] == r.values[q + 1]) r.equal[q] = r.equal[q + 1];
            return;
        }
        for (int at = 0; at < r.plan.end; ++at) {
            if (!r.plan.listed(at)) continue;
            r.below[r.plan.order[at]] = r.lt[at];
            r.equal[r.plan.order[at]] = r.eq[at];
        }
    }

private:
    static constexpr std::size_t room_n = ValuePlan<V>::room_n;
    struct Row {
        int m = 0;
        const double *values = nullptr;
        const int *items = nullptr;
        int *below = nullptr, *equal = nullptr;
        ValuePlan<V> plan;
        // By place in the plan: the value, its own entry's item, and the
        // exact counts so far.
        double exact[room_n];
        int own[room_n], lt[room_n], eq[room_n];
    };

    // Up to one stretch of a block (entries first on) through the row's plan.
    void count_stretch_of(Row &r, int len, const double *block, int first) {
        const ValuePlan<V> &plan = r.plan;
        round_to_floats<V>(len, block, rounded_);
        int lt[room_n] = {}, eq[room_n] = {}, matched = 0;
        count_stretch<V>(plan, rounded_, len, lt, eq, matched);
        // Where a value's own entry lies here with its bits: held once at least.
        int here[room_n] = {}, own_tabled = 0;
        for (int at = 0; at < plan.end; ++at) {
            const int o = r.own[at] - first;
            here[at] = plan.listed(at) && o >= 0 && o < len && block[o] == r.exact[at];
            if (at < plan.tabled) own_tabled += here[at];
        }
        const bool tabled_alone = matched == own_tabled;
        for (int at = 0; at < plan.end; ++at) {
            if (!plan.listed(at)) continue;
            const bool decided = at < plan.tabled ? tabled_alone : eq[at] == here[at];
            if (decided) {
                r.lt[at] += lt[at];
                r.eq[at] += here[at];
            } else {
                int b, e;
                count_exactly<V>(len, block, r.exact[at], b, e);
                r.lt[at] += b;
                r.eq[at] += e;
            }
        }
    }

    std::unique_ptr<Row[]> rows_;
    alignas(64) float rounded_[stretch];
};

}  // namespace tovi::kernels
