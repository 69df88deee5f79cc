// qtovi's items through the shared per-item loop (entry/item_loop.h): the
// panels of both matrices, then each item's rows filled, ranked and scored.
#include "dissimilarity/representation.h"
#include "entry/driver.h"
#include "entry/item_loop.h"
#include "score/score_worker.h"

namespace tovi {

void score_items(const Call &call, int first, int last, double *score, const Routes &routes) {
    const int n = call.nitem;
    const CoordinatePanels x(call.xmat, n, call.xdim, call.metric, call.complete, 1, routes.isa);
    const CoordinatePanels y(call.ymat, n, call.ydim, call.metric, call.complete, 1, routes.isa);
    ScoreWorker worker(n, call.frac, call.nfrac, call.nbhd, score, static_cast<std::size_t>(n), false, routes);
    run_items(x, y, n, ItemList{nullptr, first, last - first}, worker);
}

}  // namespace tovi
