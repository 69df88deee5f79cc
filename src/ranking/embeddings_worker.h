// Several embeddings against one reference in one pass over the items: the
// reference's rows of a pass are made once, and each item's reference side
// (ranking/reference_side.h) serves every embedding's worker in turn.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dissimilarity/representation.h"
#include "ranking/item_worker.h"
#include "ranking/reference_side.h"

namespace tovi {

// One thread's worker of the per-item loop for embeddings ys[e], each served
// by workers[e] (both kept, the caller's). The loop runs it with the
// reference as x and any of the embeddings as y, which it does not read:
// every pass makes the reference's rows, then, embedding by embedding, that
// embedding's rows, and hands each item to the embedding's worker. An item
// counts as done once every embedding has it.
//
// Where the embeddings' own workers take tiles by blocks (rows too long for
// the cache), whole rows shared by every embedding would cost more than they
// save, in time and in memory per thread: each pass then goes to each
// embedding's worker as its single call would take it, one after another.
class EmbeddingsWorker final : public ItemWorker {
public:
    EmbeddingsWorker(int nitem, std::vector<const Representation *> ys, std::vector<EmbeddingWorker *> workers,
                     const Routes &routes);
    void item(int slot, int item, double *xrow, double *yrow, RowRanker &ranker) override;
    int pass_items(const Representation &x, const Representation &y) const override;
    void pass(const Representation &x, const Representation &y, int slot0, const int *items, int count, PassRows &rows,
              long long *done) override;

private:
    // The largest pass of the embeddings' own workers: above items_per_pass,
    // they take tiles and each pass goes to them in turn.
    int own_pass_items(const Representation &x) const;
    // The items of sides_[0 .. count) through every embedding.
    void serve(int slot0, const int *items, int count, RowRanker &ranker);

    int nitem_;
    std::vector<const Representation *> ys_;
    std::vector<EmbeddingWorker *> workers_;
    std::size_t ystride_ = 0;            // the widest embedding's rows
    std::vector<double> xrows_, yrows_;  // made at the first pass
    ReferenceSide sides_[items_per_pass];
    std::vector<std::unique_ptr<PassRows>> own_rows_;  // per embedding, for its own passes
};

}  // namespace tovi
