/*
 * Loads tovi_shepard from the extension library at run time, calls it once per embedding against
 * the same reference, and formats the figures as CSV. Each request is checked before the call, and
 * a failed check or call ends the run with an exception. Rows gather in a string that is written
 * after the last embedding, so a failure on the way leaves nothing on out, though notes on
 * standard error may already have appeared.
 */
#include "shepard_mode.h"

#include <dlfcn.h>

#include <new>
#include <string>

#include "error.h"
#include "ext_scoring.h"
#include "inputs.h"
#include "precomputed.h"
#include "report.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

// The handle is not closed, because the returned pointer is valid only while the library stays
// loaded.
decltype(tovi_shepard) *load_shepard(const Module &module) {
    std::string tried;
    const std::string path = find_ext_module(module, tried);
    if (path.empty()) throw Refusal("--shepard needs tovi_ext.so beside tovi.so (looked at " + tried + ")");
    // RTLD_NOW resolves the library's functions at once, so a missing one is refused here and not
    // met in the middle of a run.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw Refusal("--shepard cannot load " + path + ": " + dlerror());
    auto *entry = reinterpret_cast<decltype(tovi_shepard) *>(dlsym(handle, "tovi_shepard"));
    if (!entry) throw Refusal("--shepard: " + path + " has no tovi_shepard");
    return entry;
}

}  // namespace

void run_shepard(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                 const Module &module, int jobs, bool progress, std::FILE *out) {
    const long long n = reference.rows;
    // A single item forms no pair: n * (n - 1) / 2 is 0.
    if (n < 2) throw Refusal("--shepard needs at least 2 items, " + o.reference + " has " + std::to_string(n));
    const auto entry = load_shepard(module);
    const long long max_pairs = o.max_pairs ? *o.max_pairs : tovi_shepard_default_max_pairs();
    const std::vector<std::string> labels = embedding_labels(o.embeddings);
    std::string rows =
        "embedding,normalized_stress,scale_normalized_stress,scale,pearson_r,spearman_rho,pairs,left_out,"
        "spearman_pairs,spearman_sampled\n";
    for (std::size_t e = 0; e < embeddings.size(); ++e) {
        const Table &y = embeddings[e];
        tovi_request q{};
        q.nitem = static_cast<int>(n);
        q.x = side_of(reference, o.reference_precomputed, o.metric);
        q.y = side_of(y, o.embeddings_precomputed, o.embeddings_metric());
        q.complete = reference.has_missing || y.has_missing ? 0 : 1;
        q.threads = jobs;
        const long long one = 1;
        // The check takes a list of sizes, though no size is asked for here; one neighbour fits
        // any n from 2 up. It holds a pointer to `one`, which must outlive it.
        const tovi_check check{TOVI_FOR_SCORE, &one, 1, TOVI_NEAR, 0};
        tovi_finding found{};
        if (tovi_check_request(&q, &check, &found) != TOVI_OK) throw Refusal(found.message);
        tovi_shepard_figures f{};
        const int status = run_with_progress(q, n, progress, [&] {
            return entry(&q, max_pairs, o.items.seed_given ? o.items.seed : 0, 0, nullptr, &f);
        });
        // Tested before the general case, so that running out of memory surfaces as bad_alloc and
        // not as a Refusal.
        if (status == TOVI_NO_MEMORY) throw std::bad_alloc();
        if (status != TOVI_OK) throw Refusal("tovi_shepard refused the request (status " + std::to_string(status) + ")");
        if (!o.quiet && f.left_out > 0)
            std::fprintf(stderr, "tovi: %s: %lld of %lld pairs have a NaN or infinite dissimilarity and are left out\n",
                         o.embeddings[e].c_str(), f.left_out, f.left_out + f.pairs);
        // n is a long long, so the product is not cut to int: 100000 items make 4999950000 pairs.
        if (!o.quiet && f.spearman_sampled)
            std::fprintf(stderr, "tovi: %s: spearman_rho over a sample of %lld of %lld pairs (--max-pairs)\n",
                         o.embeddings[e].c_str(), f.spearman_pairs, n * (n - 1) / 2);
        rows += csv_field(labels[e]);
        // The values here and the counts below must keep the order of the heading in `rows`; a NaN
        // figure is written as NA.
        for (double v : {f.normalized_stress, f.scale_normalized_stress, f.scale, f.pearson_r, f.spearman_rho})
            rows += "," + format_score(v);
        for (long long c : {f.pairs, f.left_out, f.spearman_pairs}) rows += "," + std::to_string(c);
        rows += f.spearman_sampled ? ",yes\n" : ",no\n";
    }
    std::fputs(rows.c_str(), out);
}

}  // namespace tovi_cli
