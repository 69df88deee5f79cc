// The entry of the Shepard diagram's figures in the extension module: the
// request checked, the representations made once and shared by the
// threads of the pass (shepard/shepard.h).
#include <memory>
#include <new>

#include "dissimilarity/representation.h"
#include "dissimilarity/request_sides.h"
#include "shepard/pair_limits.h"
#include "shepard/shepard.h"
#include "tovi_ext.h"

namespace {

constexpr int most_bins = 1024;

bool valid(const tovi_request &q, long long max_pairs, int nbins, const long long *histogram) {
    if (q.nitem < 2 || q.items != nullptr || q.threads < 1) return false;
    if (tovi::check_representation(q.x, q.nitem) != TOVI_OK || tovi::check_representation(q.y, q.nitem) != TOVI_OK)
        return false;
    // With missing values the module measures the inner product as the
    // correlation; the diagram takes no metric other than the one named.
    for (const tovi_representation *rep : {&q.x, &q.y})
        if (q.complete == 0 && rep->layout == TOVI_COORDINATES && rep->metric == TOVI_INNER) return false;
    if (max_pairs < 0 || max_pairs > tovi::shepard_most_pairs) return false;
    return nbins >= 0 && nbins <= most_bins && (nbins == 0 || histogram != nullptr);
}

}  // namespace

extern "C" TOVI_API int tovi_shepard(const tovi_request *request, long long max_pairs, unsigned long long seed,
                                     int nbins, long long *histogram, tovi_shepard_figures *figures) {
    if (request == nullptr || figures == nullptr) return TOVI_INVALID;
    const tovi_request &q = *request;
    if (!valid(q, max_pairs, nbins, histogram)) return TOVI_INVALID;
    try {
        const tovi::Isa isa = tovi::Isa::automatic;
        const std::unique_ptr<tovi::Representation> x = tovi::make_representation(q.x, q.nitem, q.complete, q.threads, isa);
        const std::unique_ptr<tovi::Representation> y = tovi::make_representation(q.y, q.nitem, q.complete, q.threads, isa);
        const tovi::ShepardJob job{*x,        *y,        tovi::pair_value_of(q.x, q.complete),
                                   tovi::pair_value_of(q.y, q.complete),
                                   q.nitem,   q.threads, max_pairs,
                                   seed,      nbins,     histogram,
                                   q.cancel,  q.done};
        switch (tovi::shepard_figures(job, figures)) {
            case tovi::ShepardEnd::complete: return TOVI_OK;
            case tovi::ShepardEnd::cancelled: return TOVI_CANCELLED;
            case tovi::ShepardEnd::no_memory: return TOVI_NO_MEMORY;
        }
        return TOVI_NO_MEMORY;
    } catch (const std::bad_alloc &) {
        return TOVI_NO_MEMORY;
    }
}
