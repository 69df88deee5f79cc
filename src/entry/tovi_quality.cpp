// The entries of the quality measures in the extension module: the request
// checked, the items shared out over threads by the per-item loop, every
// thread's integer sums added up after it, so that the result is the same
// for any thread count.
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "dissimilarity/representation.h"
#include "dissimilarity/request_sides.h"
#include "entry/item_loop.h"
#include "entry/listed_items.h"
#include "entry/requests.h"
#include "quality/fixed_quotients.h"
#include "quality/neighbourhood_hit.h"
#include "quality/quality.h"
#include "quality/quality_scalars.h"
#include "quality/quality_worker.h"
#include "quality/random_baseline.h"
#include "ranking/embeddings_worker.h"
#include "tovi_ext.h"

namespace {

// Whether the arguments can be worked on. The bounds on n come first because the list check at the
// end sizes its table by n. That check also allocates, so callers run this inside their try block.
// max_k stops at n - 2, so the smallest case accepted is n = 3 with max_k = 1.
bool valid_request(const tovi_request &q, int max_k, const int *k, int nk, const long long *sums,
                   const double *per_item) {
    const int n = q.nitem;
    if (n < 3 || n > tovi::quality_max_items) return false;
    if (tovi::check_representation(q.x, n) != TOVI_OK || tovi::check_representation(q.y, n) != TOVI_OK) return false;
    if (q.threads < 1 || max_k < 1 || max_k > n - 2 || sums == nullptr || nk < 0) return false;
    // k and per_item may both be null when nk is 0: the loop below then reads no k, and no
    // per-item cells are asked for.
    if (nk > 0 && (k == nullptr || per_item == nullptr)) return false;
    for (int i = 0; i < nk; ++i)
        if (k[i] < 1 || k[i] > n - 2) return false;
    return tovi::listed_items_valid(q);
}

// Whether the labels can be used with this request. It follows valid_request, which has already
// bounded nitem. A negative count from labelled_items is taken as a refusal of the codes, while a
// count of zero passes.
bool valid_labels(const tovi_request &q, int nk, const tovi_class_labels &labels) {
    if (labels.codes == nullptr || labels.hits == nullptr || (nk > 0 && labels.per_item == nullptr)) return false;
    return tovi::labelled_items(q.nitem, labels.codes) >= 0;
}

}  // namespace

namespace tovi {

// Runs in three phases: check everything, make the representations and one worker per thread on
// the calling thread, then loop and merge. sums and labels->hits are handed over only in the
// merge, after a complete loop, so every earlier return leaves both as the caller passed them.
int quality_request(const tovi_request *request, int max_k, const int *k, int nk, long long *sums, double *per_item,
                    const Routes &routes, const tovi_class_labels *labels, SampleMoments *moments,
                    GroupSums *groups, const int *group_of_slot) {
    if (request == nullptr) return TOVI_INVALID;
    const tovi_request &q = *request;
    try {
        if (!valid_request(q, max_k, k, nk, sums, per_item)) return TOVI_INVALID;
        if (labels != nullptr && !valid_labels(q, nk, *labels)) return TOVI_INVALID;
        // Result rows follow the list when there is one, so per_item has nlisted rows and row r
        // belongs to items[r]. The check above keeps nlisted within 0 .. nitem.
        const int nrow = q.items != nullptr ? q.nlisted : q.nitem;
        // No more threads than rows: 8 threads for a list of 3 items make 3 workers. An empty list
        // still makes one, since the loop refuses an empty set of workers before it looks at the
        // list; with that one it returns complete at once.
        const int nthread = std::max(1, std::min(q.threads, nrow));
        const std::unique_ptr<Representation> x = make_representation(q.x, q.nitem, q.complete, nthread, routes.isa);
        const std::unique_ptr<Representation> y = make_representation(q.y, q.nitem, q.complete, nthread, routes.isa);
        // Stays empty without labels. Like totals, it is declared ahead of the workers that are
        // handed it, so it is destroyed after them.
        std::optional<tovi::ClassMembers> members;
        if (labels != nullptr) members.emplace(q.nitem, labels->codes);
        // One set of moments and groups that every thread adds into.
        if (moments != nullptr) moments->add_groups_to(groups);
        // One set of totals that every thread adds its items' steps into.
        tovi::QualityTotals totals(max_k);
        std::vector<std::unique_ptr<tovi::QualityWorker>> workers;
        // The loop takes plain pointers; workers keeps the ownership. Each worker is its own heap
        // object, so its address holds while the vector grows.
        std::vector<tovi::ItemWorker *> loop_workers;
        for (int t = 0; t < nthread; ++t) {
            workers.push_back(std::make_unique<tovi::QualityWorker>(q.nitem, max_k, k, nk, per_item,
                                                                    static_cast<std::size_t>(nrow), routes));
            // The shared totals, the hits and the moments are all attached before the loop starts,
            // while no other thread can see the worker.
            workers.back()->share_totals(&totals);
            if (labels != nullptr) workers.back()->count_hits(labels->codes, *members, labels->per_item, k, nk);
            if (moments != nullptr) workers.back()->gather_moments(moments, group_of_slot);
            loop_workers.push_back(workers.back().get());
        }
        const tovi::ItemList list{q.items, 0, nrow};
        const tovi::LoopEnd end = tovi::run_items_on_threads(*x, *y, q.nitem, list, loop_workers, {q.cancel, q.done});
        // Both early returns skip the merge, because after a stopped loop the workers have covered
        // only some of the items.
        if (end == tovi::LoopEnd::no_memory) return TOVI_NO_MEMORY;
        if (end == tovi::LoopEnd::cancelled) return TOVI_CANCELLED;
        // Integers add in any order: the sums are those of one thread.
        for (auto &worker : workers) worker->finish();
        // Read once, after every worker has finished, because the totals are common to all
        // threads; the hits below are held per worker and so are collected from each.
        totals.add_sums_to(sums);
        if (labels != nullptr)
            for (auto &worker : workers) worker->add_hits_to(labels->hits);
        return TOVI_OK;
    } catch (const std::bad_alloc &) {
        return TOVI_NO_MEMORY;
    }
}

}  // namespace tovi

extern "C" TOVI_API int tovi_quality(const tovi_request *request, int max_k, const int *k, int nk, long long *sums,
                                     double *per_item) {
    return tovi::quality_request(request, max_k, k, nk, sums, per_item, tovi::Routes{});
}

// With labels null the label checks and the hit counting are skipped, and the call does the same
// as tovi_quality.
extern "C" TOVI_API int tovi_quality_labelled(const tovi_request *request, int max_k, const int *k, int nk,
                                              long long *sums, double *per_item, const tovi_class_labels *labels) {
    return tovi::quality_request(request, max_k, k, nk, sums, per_item, tovi::Routes{}, labels);
}

// Turns finished hit counts into curves without a request. No item count is passed, so max_k is
// bounded by quality_max_items alone and not by n - 2.
extern "C" TOVI_API int tovi_hit_curves(long long labelled, int max_k, const long long *hits, double *curves) {
    if (labelled < 1 || labelled > tovi::quality_max_items || max_k < 1 || max_k > tovi::quality_max_items ||
        hits == nullptr || curves == nullptr)
        return TOVI_INVALID;
    tovi::hit_curves(labelled, max_k, hits, curves);
    return TOVI_OK;
}

// The result is a double and leaves no room for a status, so refused arguments are reported as
// NaN, with curves left unwritten.
extern "C" TOVI_API double tovi_quality_curves(int nitem, int max_k, const long long *sums, double *curves) {
    if (nitem < 3 || nitem > tovi::quality_max_items || max_k < 1 || max_k > nitem - 2 || sums == nullptr ||
        curves == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    return tovi::quality_curves(nitem, max_k, sums, curves);
}

extern "C" TOVI_API double tovi_quality_random(int nitem, int max_k, double *curves) {
    if (nitem < 3 || nitem > tovi::quality_max_items || max_k < 1 || max_k > nitem - 2 || curves == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    try {
        return tovi::random_quality_curves(nitem, max_k, curves);
    } catch (const std::bad_alloc &) {
        return std::numeric_limits<double>::quiet_NaN();  // before anything is written
    }
}

extern "C" TOVI_API int tovi_quality_scalars(int nitem, int max_k, const long long *sums, double *scalars) {
    if (nitem < 3 || nitem > tovi::quality_max_items || max_k < 1 || max_k > nitem - 2 || sums == nullptr ||
        scalars == nullptr)
        return TOVI_INVALID;
    // The scalars are worked out only from sums over the full range of K. For nitem = 10 that
    // means max_k = 8; any smaller max_k is still a valid call, so it gets NaN in every scalar and
    // an OK status.
    if (max_k != nitem - 2) {
        for (int s = 0; s < TOVI_QUALITY_SCALARS; ++s) scalars[s] = std::numeric_limits<double>::quiet_NaN();
        return TOVI_OK;
    }
    // The AUC as the curves give it, from curves of its own.
    try {
        std::vector<double> curves(static_cast<std::size_t>(max_k) * TOVI_QUALITY_CURVES);
        const double auc = tovi::quality_curves(nitem, max_k, sums, curves.data());
        // The sums lie in columns of max_k values, so this passes the address of the third column:
        // with max_k = 8 it starts at index 16.
        tovi::quality_scalars(nitem, sums + 2 * static_cast<std::size_t>(max_k), auc, scalars);
        return TOVI_OK;
    } catch (const std::bad_alloc &) {
        return TOVI_NO_MEMORY;
    }
}

// Merges the sums of separate calls over parts of the items. total is added into, so it must hold
// zeros or earlier sums on entry, and both arrays must come from the same max_k.
extern "C" TOVI_API int tovi_quality_add_sums(int max_k, const long long *part, long long *total) {
    if (max_k < 1 || part == nullptr || total == nullptr) return TOVI_INVALID;
    const std::size_t rows = static_cast<std::size_t>(max_k);
    // Plain addition, column by column, can leave a fraction column holding more than one whole
    // unit; the loop below repairs that.
    for (std::size_t at = 0; at < TOVI_QUALITY_SUMS * rows; ++at) total[at] += part[at];
    // The fractions carried into the whole units, as one call leaves them.
    for (int whole : {tovi::quality_sum_false_whole, tovi::quality_sum_lost_whole})
        for (std::size_t k = 0; k < rows; ++k) {
            // A whole column is directly followed by its fraction column. If whole were 2 and
            // max_k 5, the entry at k = 3 would pair index 13 with index 18. Both are read into p
            // before either is overwritten through the references.
            long long &w = total[static_cast<std::size_t>(whole) * rows + k];
            long long &f = total[static_cast<std::size_t>(whole + 1) * rows + k];
            const tovi::FixedPair p = tovi::fixed_pair(tovi::pair_units(w, f));
            w = p.whole;
            f = p.fraction;
        }
    return TOVI_OK;
}

namespace tovi {

// Measures several embeddings against one x in a single loop over the items, so x is represented
// once. Sums and per-item cells are laid out as consecutive blocks, one per embedding in the order
// given; labels, when set, is an array with one entry per embedding.
int quality_embeddings_request(const tovi_request *request, const tovi_representation *embeddings, int nembedding,
                               int max_k, const int *k, int nk, long long *sums, double *per_item,
                               const tovi_class_labels *labels, const Routes &routes) {
    if (request == nullptr || embeddings == nullptr || nembedding < 1) return TOVI_INVALID;
    const tovi_request &q = *request;
    try {
        // Each embedding as its own call would take it, before anything is made.
        for (int e = 0; e < nembedding; ++e) {
            // A copy of the request with this embedding as its y, so the single-embedding checks
            // apply unchanged. The request's own y is not read anywhere in this function.
            tovi_request one = q;
            one.y = embeddings[e];
            if (!valid_request(one, max_k, k, nk, sums, per_item)) return TOVI_INVALID;
            if (labels != nullptr && !valid_labels(one, nk, labels[e])) return TOVI_INVALID;
        }
        const int nrow = q.items != nullptr ? q.nlisted : q.nitem;
        const int nthread = std::max(1, std::min(q.threads, nrow));
        const std::size_t sum_block = static_cast<std::size_t>(max_k) * TOVI_QUALITY_SUMS;
        // Cells of one embedding's per-item block; embedding e starts e blocks into per_item. It
        // is 0 when nk is 0.
        const std::size_t item_block = static_cast<std::size_t>(nrow) * TOVI_QUALITY_PER_ITEM * static_cast<std::size_t>(nk);
        const std::unique_ptr<Representation> x = make_representation(q.x, q.nitem, q.complete, nthread, routes.isa);
        std::vector<std::unique_ptr<Representation>> ys;
        std::vector<const Representation *> yseen;
        for (int e = 0; e < nembedding; ++e) {
            ys.push_back(make_representation(embeddings[e], q.nitem, q.complete, nthread, routes.isa));
            yseen.push_back(ys.back().get());
        }
        // Sized in full before any element is filled, so that the elements handed to the workers
        // below do not move.
        std::vector<std::optional<ClassMembers>> members(static_cast<std::size_t>(nembedding));
        if (labels != nullptr)
            for (int e = 0; e < nembedding; ++e) members[static_cast<std::size_t>(e)].emplace(q.nitem, labels[e].codes);
        // One set of totals per embedding, which its workers on every thread
        // add their items' steps into.
        std::vector<std::unique_ptr<QualityTotals>> totals;
        for (int e = 0; e < nembedding; ++e) totals.push_back(std::make_unique<QualityTotals>(max_k));
        // quality[t * nembedding + e]: thread t's worker of embedding e.
        std::vector<std::unique_ptr<QualityWorker>> quality;
        std::vector<std::unique_ptr<EmbeddingsWorker>> workers;
        std::vector<ItemWorker *> loop_workers;
        for (int t = 0; t < nthread; ++t) {
            std::vector<EmbeddingWorker *> own;
            for (int e = 0; e < nembedding; ++e) {
                // per_item may be null when nk is 0, so no offset is taken from it then.
                double *const out = nk > 0 ? per_item + static_cast<std::size_t>(e) * item_block : nullptr;
                quality.push_back(std::make_unique<QualityWorker>(q.nitem, max_k, k, nk, out,
                                                                  static_cast<std::size_t>(nrow), routes));
                quality.back()->share_totals(totals[static_cast<std::size_t>(e)].get());
                if (labels != nullptr)
                    quality.back()->count_hits(labels[e].codes, *members[static_cast<std::size_t>(e)],
                                               labels[e].per_item, k, nk);
                // Kept in embedding order, the same order as yseen, so that position e means the
                // same embedding in both.
                own.push_back(quality.back().get());
            }
            workers.push_back(std::make_unique<EmbeddingsWorker>(q.nitem, yseen, own, routes));
            loop_workers.push_back(workers.back().get());
        }
        const ItemList list{q.items, 0, nrow};
        // The loop has room for one y only and gets the first, which exists because nembedding is
        // at least 1. The workers were given the whole set through yseen.
        const LoopEnd end = run_items_on_threads(*x, *ys[0], q.nitem, list, loop_workers, {q.cancel, q.done});
        if (end == LoopEnd::no_memory) return TOVI_NO_MEMORY;
        if (end == LoopEnd::cancelled) return TOVI_CANCELLED;
        for (std::size_t w = 0; w < quality.size(); ++w) {
            // Recovers the embedding from the order in which the workers were made: with 3
            // embeddings, w = 5 is thread 1's worker of embedding 2, as 5 % 3 = 2.
            const std::size_t e = w % static_cast<std::size_t>(nembedding);
            quality[w]->finish();
            if (labels != nullptr) quality[w]->add_hits_to(labels[e].hits);
        }
        // Runs after the loop above has finished every worker, since each embedding's totals
        // gather from all threads.
        for (std::size_t e = 0; e < totals.size(); ++e) totals[e]->add_sums_to(sums + e * sum_block);
        return TOVI_OK;
    } catch (const std::bad_alloc &) {
        return TOVI_NO_MEMORY;
    }
}

}  // namespace tovi

extern "C" TOVI_API int tovi_quality_embeddings(const tovi_request *request, const tovi_representation *embeddings,
                                                int nembedding, int max_k, const int *k, int nk, long long *sums,
                                                double *per_item, const tovi_class_labels *labels) {
    return tovi::quality_embeddings_request(request, embeddings, nembedding, max_k, k, nk, sums, per_item, labels,
                                            tovi::Routes{});
}
