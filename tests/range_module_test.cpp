// The built tovi_ext.so as a host sees it: loaded by path, exporting its
// entries alone, and qtovi_range split over threads giving qtovi's bits.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/exported_names.h"
#include "support/random_case.h"
#include "tovi.h"
#include "tovi_parallel.hpp"

namespace {

TEST(ExtModule, ExportsItsEntriesAndNothingElse) {
    EXPECT_EQ(testing_support::exported_names(TOVI_EXT_MODULE_PATH),
              (std::set<std::string>{"qtovi_range", "tovi_score", "tovi_status_text", "tovi_quality",
                                     "tovi_quality_curves", "tovi_quality_scalars", "tovi_quality_add_sums", "tovi_shepard",
                                     "tovi_shepard_default_max_pairs", "tovi_shepard_most_pairs",
                                     "tovi_quality_random",
                                     // several embeddings against one reference
                                     "tovi_score_embeddings", "tovi_quality_embeddings",
                                     // each item's nearest lists
                                     "tovi_nearest",
                                     // the neighbourhood hit with class labels
                                     "tovi_quality_labelled", "tovi_hit_curves", "tovi_labelled_items",
                                     // the curves from a sample of the items
                                     "tovi_sample_items", "tovi_check_sample", "tovi_quality_sample",
                                     // the host contract
                                     "tovi_missing_code", "tovi_is_missing", "tovi_max_items",
                                     "tovi_quality_max_items", "tovi_min_items", "tovi_largest_k", "tovi_default_k",
                                     "tovi_neighbours", "tovi_count_to_fraction", "tovi_size_ok",
                                     "tovi_thread_count", "tovi_usable_cores", "tovi_metric_code", "tovi_metric_name",
                                     "tovi_metric_name_at", "tovi_range_start", "tovi_quality_shapes", "tovi_nbhd_code", "tovi_nbhd_name_at", "tovi_fault_name", "tovi_check_sizes", "tovi_check_request",
                                     "tovi_pairing", "tovi_looks_like_matrix", "tovi_looks_like_similarities",
                                     "tovi_invalid_entry", "tovi_id_like_name", "tovi_id_like_first_column", "tovi_metric_degenerate",
                                     "tovi_plotly_js_source", "tovi_plotly_js_system_path"}));
}

TEST(RangeModule, LoadedByPathAndSplitOverThreadsMatchesQtovi) {
    // RTLD_NOW resolves the symbols while loading, so a missing one fails here and not in the
    // middle of a call. RTLD_LOCAL keeps the module's names away from other libraries.
    void *module = dlopen(TOVI_EXT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto *range = reinterpret_cast<tovi::RangeRoutine *>(dlsym(module, "qtovi_range"));
    ASSERT_NE(range, nullptr);
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        const auto c = testing_support::random_case(seed);
        std::vector<double> score = c.score;
        // The last argument runs through 1 .. 4 jobs as the seed grows; seed 4 gives 1 again.
        tovi::score_in_parallel(range, c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(),
                                &c.nfrac, &c.metric, &c.nbhd, &c.complete, score.data(), 1 + seed % 4);
        EXPECT_EQ(testing_support::first_difference(testing_support::run(qtovi, c), score), -1) << "seed " << seed;
    }
    // The range pointer leads into the module and must not be used after this.
    dlclose(module);
}

}  // namespace
