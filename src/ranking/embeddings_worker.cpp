#include "ranking/embeddings_worker.h"

#include <algorithm>
#include <utility>

namespace tovi {

EmbeddingsWorker::EmbeddingsWorker(std::vector<const Representation *> ys, std::vector<EmbeddingWorker *> workers,
                                   const Routes &routes)
    : ItemWorker(routes), ys_(std::move(ys)), workers_(std::move(workers)) {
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

void EmbeddingsWorker::pass(const Representation &x, const Representation &, int slot0, const int *items, int count,
                            PassRows &rows, long long *done) {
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
