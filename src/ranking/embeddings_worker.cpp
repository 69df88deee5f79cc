#include "ranking/embeddings_worker.h"

#include <algorithm>
#include <utility>

namespace tovi {

EmbeddingsWorker::EmbeddingsWorker(int nitem, std::vector<const Representation *> ys,
                                   std::vector<EmbeddingWorker *> workers, const Routes &routes)
    : ItemWorker(routes), nitem_(nitem), ys_(std::move(ys)), workers_(std::move(workers)) {
    for (const Representation *y : ys_) ystride_ = std::max(ystride_, y->row_stride());
}

void EmbeddingsWorker::serve(int slot0, const int *items, int count, RowRanker &ranker) {
    if (yrows_.empty()) yrows_.resize(items_per_pass * ystride_);
    // Embedding by embedding, so that one embedding's rows are made in one
    // pass over it; the reference's sides keep what the first one made.
    for (std::size_t e = 0; e < ys_.size(); ++e) {
        ys_[e]->fill(items, count, yrows_.data(), ystride_);
        for (int k = 0; k < count; ++k)
            workers_[e]->item_against(slot0 + k, items[k], sides_[k], yrows_.data() + static_cast<std::size_t>(k) * ystride_,
                                      ranker);
    }
}

int EmbeddingsWorker::own_pass_items(const Representation &x) const {
    int most = items_per_pass;
    for (std::size_t e = 0; e < ys_.size(); ++e) most = std::max(most, workers_[e]->alone().pass_items(x, *ys_[e]));
    return most;
}

int EmbeddingsWorker::pass_items(const Representation &x, const Representation &) const { return own_pass_items(x); }

void EmbeddingsWorker::pass(const Representation &x, const Representation &, int slot0, const int *items, int count,
                            PassRows &rows, long long *done) {
    if (own_pass_items(x) > items_per_pass) {
        if (own_rows_.empty()) own_rows_.resize(ys_.size());
        for (std::size_t e = 0; e < ys_.size(); ++e) {
            // Rows for an embedding's whole-row passes (items its selection
            // refuses), made only if it needs them.
            if (!own_rows_[e]) own_rows_[e] = std::make_unique<PassRows>(x, *ys_[e], nitem_, routes());
            // The items are done once the last embedding has them.
            workers_[e]->alone().pass(x, *ys_[e], slot0, items, count, *own_rows_[e],
                                      e + 1 == ys_.size() ? done : nullptr);
        }
        return;
    }
    const std::size_t xstride = x.row_stride();
    if (xrows_.empty()) xrows_.resize(items_per_pass * xstride);
    x.fill(items, count, xrows_.data(), xstride);
    for (int k = 0; k < count; ++k) sides_[k].reset(items[k], xrows_.data() + static_cast<std::size_t>(k) * xstride);
    serve(slot0, items, count, rows.ranker());
    for (int k = 0; k < count; ++k) count_item_done(done);
}

// Only through a caller that hands items one by one: the reference's row is
// the one given, each embedding's is made here.
void EmbeddingsWorker::item(int slot, int item, double *xrow, double *, RowRanker &ranker) {
    sides_[0].reset(item, xrow);
    serve(slot, &item, 1, ranker);
}

}  // namespace tovi
