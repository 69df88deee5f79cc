// quality/, after ranking/ (a sibling of score/, neither includes the
// other). In: an item's two rank vectors, or its window items, from
// ranking/. Out: the item's quality values and each thread's integer sums
// (quality.h), written by its worker (here), and the curves from the sums.
//
// The quality measures as a worker of the per-item loop: each item's two
// rank vectors into one thread's QualityWork, its values into its result
// row.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "quality/edge_ties.h"
#include "quality/neighbourhood_hit.h"
#include "quality/quality.h"
#include "quality/sample_moments.h"
#include "ranking/block_selection.h"
#include "ranking/item_worker.h"
#include "ranking/reference_side.h"
#include "ranking/window_ranks.h"

namespace tovi {

// As an EmbeddingWorker (ranking/embeddings_worker.h) it serves one of
// several embeddings against a shared reference side, whose ends and ranks
// are made once for all of them.
class QualityWorker final : public ItemWorker, public EmbeddingWorker {
public:
    // per_item: nrow x (quality_measures nk), column-major, the item of
    // slot r in row r (NULL when nk is 0). Workers of one loop write
    // disjoint rows.
    //
    // The terms read the places 1 .. reach + 1 of each row (reach: max_k,
    // or a requested size past it): where that window is small (ranking/window_ranks.h), an item whose rows the
    // selection takes, with the item itself at rank 1 in both, is served
    // from its window items; any other is ranked in full. The same bits
    // either way.
    QualityWorker(int nitem, int max_k, const int *k, int nk, double *per_item, std::size_t nrow,
                  const Routes &routes)
        : ItemWorker(routes),
          work_(nitem, max_k, k, nk, routes.isa),
          per_item_(nk > 0 ? per_item : nullptr),
          nrow_(nrow),
          nitem_(nitem),
          max_k_(max_k),
          windows_{work_.reach() + 1, 0},
          select_(windows_are_small(nitem, windows_, routes)),
          window_work_(select_ ? nitem : 0, select_ ? windows_ : WindowSizes{}, routes.isa),
          tiles_(nitem, windows_, routes),
          xrank_(static_cast<std::size_t>(nitem)),
          yrank_(static_cast<std::size_t>(nitem)),
          ties_(nitem, k, per_item_ != nullptr ? nk : 0),
          nk_(per_item_ != nullptr ? nk : 0) {}

    // With class labels (quality/neighbourhood_hit.h): codes for every
    // item and their members (shared by the workers, kept), and hit_per_item
    // nrow x (2 nk) like per_item (NULL when nk is 0).
    void count_hits(const int *codes, const ClassMembers &members, double *hit_per_item, const int *k, int nk) {
        hits_.emplace(nitem_, max_k_, codes, members, k, nk);
        hit_per_item_ = nk > 0 ? hit_per_item : nullptr;
    }

    // For a sample's standard errors: every item's terms also into moments
    // (quality/sample_moments.h, shared by every thread's worker), before
    // the loop; with every K and groups, the item of slot r also into
    // jackknife group group_of_slot[r].
    void gather_moments(SampleMoments *moments, const int *group_of_slot) {
        group_of_slot_ = group_of_slot;
        work_.gather_moments(moments);
    }

    // Before the loop: the totals in shared (quality.h's QualityTotals,
    // one for every thread) in place of this worker's own. After it,
    // finish() adds the last steps there.
    void share_totals(QualityTotals *shared) { work_.share_totals(shared); }
    void finish() { work_.finish(); }
    // The same for the hits, when counted.
    void add_hits_to(long long *hits) const {
        if (hits_) hits_->add_hits_to(hits);
    }

    void item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) override {
        if (select_ && window_ranks(nitem_, xrow, yrow, windows_, window_work_) && served(item, window_work_)) {
            from_window_items(slot, item, window_work_);
            return;
        }
        if (select_) ++refused_;
        rank_in_full(slot, item, xrow, yrow, ranker);
    }

    ItemWorker &alone() override { return *this; }
    void item_against(int slot, int item, ReferenceSide &x, double *yrow, RowRanker &ranker) override {
        if (select_ && window_ranks_against(nitem_, x, yrow, windows_, window_work_) && served(item, window_work_)) {
            from_window_items(slot, item, window_work_);
            return;
        }
        start_moments(slot);
        const int *xrank = x.ranks(ranker);
        add_ranked(slot, item, x.ranked_row(), xrank, x.left(), yrow, ranker);
    }

    // Where the selection serves every window: tiles of items whose rows are
    // made by blocks (ranking/block_selection.h), else whole rows.
    int pass_items(const Representation &x, const Representation &y) const override {
        return select_ ? tiles_.pass_items(x, y) : items_per_pass;
    }

    void pass(const Representation &x, const Representation &y, int slot0, const int *items, int count,
              PassRows &rows, long long *done) override {
        refused_ = 0;
        if (!select_ || !tiles_.by_blocks(x, y)) {
            ItemWorker::pass(x, y, slot0, items, count, rows, done);
            if (select_) tiles_.passed(false, count, refused_);
            return;
        }
        BlockSelection &blocks = tiles_.blocks();
        blocks.scan_pass(x, y, items, count);
        for (int k = 0; k < count; ++k) {
            if (blocks.window_items(k) && served(items[k], blocks.work())) {
                from_window_items(slot0 + k, items[k], blocks.work());
            } else {
                // Its whole rows, made again for it alone.
                ++refused_;
                double *xrow = nullptr, *yrow = nullptr;
                tiles_.rows_alone(x, y, items[k], xrow, yrow);
                rank_in_full(slot0 + k, items[k], xrow, yrow, rows.ranker());
            }
            count_item_done(done);
        }
        tiles_.passed(true, count, refused_);
    }

private:
    // Whether the window items serve the terms: the item itself at rank 1
    // of both rows.
    static bool served(int item, const WindowWork &work) { return work.first_x == item && work.first_y == item; }

    // Each item's terms go through one of these two.
    void from_window_items(int slot, int item, const WindowWork &work) {
        start_moments(slot);
        double *const out = per_item_ != nullptr ? per_item_ + slot : nullptr;
        work_.add_window_items(item, work.items, out, nrow_);
        // The selection takes only rows whose values up to past the largest
        // size occur once each (ranking/window_ranks.h): no edge is tied.
        if (out != nullptr)
            for (int q = 0; q < nk_; ++q) out[static_cast<std::size_t>(quality_tied * nk_ + q) * nrow_] = 0.0;
        if (hits_) hits_->add_window_items(item, work.items, hit_out(slot), nrow_);
    }

    void rank_in_full(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) {
        start_moments(slot);
        const RowLeft xleft = ranker.rank(xrow, xrank_.data());
        add_ranked(slot, item, xrow, xrank_.data(), xleft, yrow, ranker);
    }

    // The item from the reference's ranks (xrow as the ranker left it) and
    // its embedding row, ranked here.
    void add_ranked(int slot, int item, const double *xrow, const int *xrank, RowLeft xleft, double *yrow,
                    RowRanker &ranker) {
        double *const out = per_item_ != nullptr ? per_item_ + slot : nullptr;
        const RowLeft yleft = ranker.rank(yrow, yrank_.data());
        work_.add_item(item, xrank, yrank_.data(), out, nrow_);
        if (out != nullptr)
            ties_.flags(item, xrow, xrank, xleft, yrow, yrank_.data(), yleft,
                        out + static_cast<std::size_t>(quality_tied * nk_) * nrow_, nrow_);
        if (hits_) hits_->add_item(item, xrank, yrank_.data(), hit_out(slot), nrow_);
    }

    // A sample's moments: the item of this slot into its group.
    void start_moments(int slot) {
        if (group_of_slot_ != nullptr) work_.set_moment_group(group_of_slot_[slot]);
    }

    double *hit_out(int slot) const { return hit_per_item_ != nullptr ? hit_per_item_ + slot : nullptr; }

    QualityWork work_;
    double *per_item_;
    std::size_t nrow_;
    int nitem_, max_k_;
    WindowSizes windows_;
    bool select_;
    WindowWork window_work_;
    TilePasses tiles_;  // with select_: tiles by blocks or whole rows
    int refused_ = 0;   // items of the current pass that the selection refused
    std::vector<int> xrank_, yrank_;
    EdgeTies ties_;
    int nk_;
    std::optional<HitWork> hits_;
    double *hit_per_item_ = nullptr;
    const int *group_of_slot_ = nullptr;
};

}  // namespace tovi
