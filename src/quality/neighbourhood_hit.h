// The neighbourhood hit with class labels: of an item's K nearest, how many
// share its class, in the embedding (N_Y^K) and in the reference (N_X^K),
// for every K = 1 .. max_k at once and per item at a few requested sizes.
//
// In: each item's two rank vectors, or its window items, as QualityWork
// takes them (quality.h), and one class code per item (TOVI_NO_LABEL for
// none). Out: exact 64-bit counts per K over the labelled items seen, which
// add up across any split of the items, and per-item fractions.
//
// An item without a label has no hits of its own to count (its per-item
// values are NaN and it adds nothing to the counts); as a neighbour it is
// never a hit, since its class is no one's. The neighbourhoods themselves
// are those of every item, labelled or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ranking/window_ranks.h"
#include "tovi_ext.h"

static_assert(TOVI_NO_LABEL == -1, "labelled_items reads -1 as no label");

namespace tovi {

// The hit curves' order, in the counts and the per-item columns.
enum HitSide { hit_embedding = 0, hit_reference = 1 };
inline constexpr int hit_sides = 2;

// The labelled items grouped by class, each group ascending by item, made
// once for a call and read by every thread: a row then visits the items of
// its own class alone.
struct ClassMembers {
    ClassMembers(int nitem, const int *codes);
    std::vector<int> items;
    // Per item, its class's group in items: [first, end); empty without a label.
    std::vector<int> first, end;
};

class HitWork {
  public:
    // codes: nitem class codes, each 0 or more or TOVI_NO_LABEL, and their
    // members (both kept, not copied). Sizes as QualityWork's: 1 .. max_k,
    // and k[0 .. nk-1].
    HitWork(int nitem, int max_k, const int *codes, const ClassMembers &members, const int *k, int nk);

    // Item j's hits from its two rank vectors. With out non-null, writes
    // side s at size k[q] to out[(s * nk + q) * stride].
    void add_item(int j, const int *xrank, const int *yrank, double *out, std::size_t stride);

    // The same from item j's window items, when j holds rank 1 in both
    // rows and items hold every item at ranks 2 .. reach + 1 of either row
    // (reach: max_k, or a requested size past it), each once with both
    // of its ranks.
    void add_window_items(int j, const std::vector<WindowItem> &items, double *out, std::size_t stride);

    // Adds the hits in N_Y^K and in N_X^K over the items seen into
    // hits[K-1] and hits[max_k + K-1]. Once only.
    void add_hits_to(long long *hits) const;

  private:
    void count(int a, int b, bool per_item);
    void start_row();
    void write_row(double *out, std::size_t stride) const;
    void write_missing(double *out, std::size_t stride) const;

    int max_k_, nk_;
    const int *codes_;
    const ClassMembers &members_;
    std::vector<int> sizes_;                 // the requested sizes, in their order
    std::vector<int> hits_y_, hits_x_;       // the current row's hits at each requested size
    // Per place (1 .. n - 1), the items seen whose neighbour there shares
    // their class: at most one a row, so 32 bits hold any count of items a
    // call can have. Summed over the places 1 .. K once, at the end.
    std::vector<std::int32_t> step_y_, step_x_;
};

// The number of labelled items among nitem codes, or -1 when a code is
// neither a class (0 or more) nor TOVI_NO_LABEL (-1). In the header, as the
// host rules (entry/host_rules.cpp) count with it too.
inline long long labelled_items(long long nitem, const int *codes) {
    long long labelled = 0;
    for (long long i = 0; i < nitem; ++i) {
        if (codes[i] < -1) return -1;
        labelled += codes[i] != -1;
    }
    return labelled;
}

// The two curves from the counts of every item: curves[(K-1) + s * max_k]
// = hits[(K-1) + s * max_k] / (labelled * K), one rounding each.
void hit_curves(long long labelled, int max_k, const long long *hits, double *curves);

}  // namespace tovi
