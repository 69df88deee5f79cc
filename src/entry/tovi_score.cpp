// The extension module's scoring entry: qtovi's result for a request, on the
// request's threads, for every item or a list of them, with a status. Each
// representation comes from dissimilarity/request_sides.h, whatever its layout and
// metric; the loop and the score are the same for all.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "dissimilarity/representation.h"
#include "dissimilarity/request_sides.h"
#include "entry/item_loop.h"
#include "entry/requests.h"
#include "ranking/quicksort.h"
#include "ranking/embeddings_worker.h"
#include "score/score_worker.h"
#include "tovi_ext.h"

namespace {

// The request's own faults, before any memory is taken. Rows longer than
// the sort's work stack holds are refused with a status here, where qtovi
// ends the process (quicksort.h).
bool well_formed(const tovi_request &q, const double *frac, int nfrac, int nbhd, const double *score) {
    if (q.nitem < 1 || q.nitem > tovi::max_ranked_items || q.threads < 1 || nfrac < 0 || nbhd < 1 || nbhd > 3) return false;
    if (tovi::check_representation(q.x, q.nitem) != TOVI_OK || tovi::check_representation(q.y, q.nitem) != TOVI_OK)
        return false;
    if (q.items && q.nlisted < 0) return false;
    const long long nrow = q.items ? q.nlisted : q.nitem;
    if (nfrac > 0 && nrow > 0 && (frac == nullptr || score == nullptr)) return false;
    if (q.items)
        for (int r = 0; r < q.nlisted; ++r)
            if (q.items[r] < 0 || q.items[r] >= q.nitem) return false;
    return true;
}

// Duplicates would have two rows claim one item: refused, since a host that
// repeats an item has lost track of its list. Throws std::bad_alloc.
bool distinct(const int *items, int nlisted, int nitem) {
    std::vector<bool> seen(static_cast<std::size_t>(nitem));
    for (int r = 0; r < nlisted; ++r) {
        const std::size_t item = static_cast<std::size_t>(items[r]);
        if (seen[item]) return false;
        seen[item] = true;
    }
    return true;
}

void fill_with_nan(double *score, std::size_t cells) {
    std::fill(score, score + cells, std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

namespace tovi {

int score_request(const tovi_request *request, const double *frac, int nfrac, int nbhd, double *score,
                  const Routes &routes) {
    if (request == nullptr) return TOVI_INVALID;
    const tovi_request &q = *request;
    // Atomically: a host thread may already be watching it.
    if (q.done) std::atomic_ref<long long>(*q.done).store(0, std::memory_order_relaxed);
    if (!well_formed(q, frac, nfrac, nbhd, score)) return TOVI_INVALID;
    const int n = q.nitem;
    const int nrow = q.items ? q.nlisted : n;
    const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(nfrac);
    int status = TOVI_OK;
    try {
        if (q.items && !distinct(q.items, q.nlisted, n)) return TOVI_INVALID;
        const int threads = std::max(1, std::min(q.threads, nrow));
        // The copies of the inputs are made over the call's threads too.
        const std::unique_ptr<Representation> x = make_representation(q.x, n, q.complete, threads, routes.isa);
        const std::unique_ptr<Representation> y = make_representation(q.y, n, q.complete, threads, routes.isa);
        // Written, not accumulated: every cell starts from qtovi's zero.
        std::fill(score, score + cells, 0.0);
        std::vector<std::unique_ptr<tovi::ScoreWorker>> workers;
        std::vector<tovi::ItemWorker *> pointers;
        workers.reserve(static_cast<std::size_t>(threads));
        pointers.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) {
            workers.push_back(std::make_unique<tovi::ScoreWorker>(n, frac, nfrac, nbhd, score, nrow, true, routes));
            pointers.push_back(workers.back().get());
        }
        const tovi::ItemList list{q.items, 0, nrow};
        switch (tovi::run_items_on_threads(*x, *y, n, list, pointers, {q.cancel, q.done})) {
            case tovi::LoopEnd::complete: break;
            case tovi::LoopEnd::cancelled: status = TOVI_CANCELLED; break;
            case tovi::LoopEnd::no_memory: status = TOVI_NO_MEMORY; break;
        }
    } catch (...) {
        // Only std::bad_alloc reaches here.
        status = TOVI_NO_MEMORY;
    }
    // What the workers wrote before they stopped is no result: it is not
    // left to look like one.
    if (status != TOVI_OK && cells > 0) fill_with_nan(score, cells);
    return status;
}

}  // namespace tovi

extern "C" int tovi_score(const tovi_request *request, const double *frac, int nfrac, int nbhd, double *score) {
    return tovi::score_request(request, frac, nfrac, nbhd, score, tovi::Routes{});
}

extern "C" const char *tovi_status_text(int status) {
    switch (status) {
        case TOVI_OK: return "the result is complete";
        case TOVI_NO_MEMORY: return "working memory could not be obtained";
        case TOVI_CANCELLED: return "the computation was cancelled";
        case TOVI_INVALID: return "the request cannot be served as given";
    }
    return "unknown status";
}

namespace tovi {

int score_embeddings_request(const tovi_request *request, const tovi_representation *embeddings, int nembedding,
                             const double *frac, int nfrac, int nbhd, double *score, const Routes &routes) {
    if (request == nullptr) return TOVI_INVALID;
    const tovi_request &q = *request;
    if (q.done) std::atomic_ref<long long>(*q.done).store(0, std::memory_order_relaxed);
    if (embeddings == nullptr || nembedding < 1) return TOVI_INVALID;
    // Each embedding as its own call would take it, before anything is made.
    for (int e = 0; e < nembedding; ++e) {
        tovi_request one = q;
        one.y = embeddings[e];
        if (!well_formed(one, frac, nfrac, nbhd, score)) return TOVI_INVALID;
    }
    const int n = q.nitem;
    const int nrow = q.items ? q.nlisted : n;
    const std::size_t cells = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(nfrac);
    const std::size_t all_cells = cells * static_cast<std::size_t>(nembedding);
    int status = TOVI_OK;
    try {
        if (q.items && !distinct(q.items, q.nlisted, n)) return TOVI_INVALID;
        const int threads = std::max(1, std::min(q.threads, nrow));
        const std::unique_ptr<Representation> x = make_representation(q.x, n, q.complete, threads, routes.isa);
        std::vector<std::unique_ptr<Representation>> ys;
        std::vector<const Representation *> yseen;
        for (int e = 0; e < nembedding; ++e) {
            ys.push_back(make_representation(embeddings[e], n, q.complete, threads, routes.isa));
            yseen.push_back(ys.back().get());
        }
        std::fill(score, score + all_cells, 0.0);
        // Per thread, one worker per embedding, writing that embedding's block.
        std::vector<std::unique_ptr<ScoreWorker>> scorers;
        std::vector<std::unique_ptr<EmbeddingsWorker>> workers;
        std::vector<ItemWorker *> pointers;
        for (int t = 0; t < threads; ++t) {
            std::vector<EmbeddingWorker *> own;
            for (int e = 0; e < nembedding; ++e) {
                scorers.push_back(std::make_unique<ScoreWorker>(n, frac, nfrac, nbhd,
                                                                score + static_cast<std::size_t>(e) * cells, nrow, true,
                                                                routes));
                own.push_back(scorers.back().get());
            }
            workers.push_back(std::make_unique<EmbeddingsWorker>(n, yseen, own, routes));
            pointers.push_back(workers.back().get());
        }
        const ItemList list{q.items, 0, nrow};
        switch (run_items_on_threads(*x, *ys[0], n, list, pointers, {q.cancel, q.done})) {
            case LoopEnd::complete: break;
            case LoopEnd::cancelled: status = TOVI_CANCELLED; break;
            case LoopEnd::no_memory: status = TOVI_NO_MEMORY; break;
        }
    } catch (...) {
        // Only std::bad_alloc reaches here.
        status = TOVI_NO_MEMORY;
    }
    if (status != TOVI_OK && all_cells > 0) fill_with_nan(score, all_cells);
    return status;
}

}  // namespace tovi

extern "C" int tovi_score_embeddings(const tovi_request *request, const tovi_representation *embeddings,
                                     int nembedding, const double *frac, int nfrac, int nbhd, double *score) {
    return tovi::score_embeddings_request(request, embeddings, nembedding, frac, nfrac, nbhd, score, tovi::Routes{});
}
