// The command line: what to read, how to compare, where to write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tovi_ext.h"

#include "item_choice.h"
#include "sizes.h"
#include "table_reader.h"

namespace tovi_cli {

struct Options {
    std::string reference;
    std::vector<std::string> embeddings;
    int metric = TOVI_EUCLIDEAN;  // the reference's (tovi_ext.h's codes)
    std::optional<int> embedding_metric;  // the embeddings'; none: metric
    // --precomputed: which files are matrices of dissimilarities
    bool reference_precomputed = false, embeddings_precomputed = false;
    int embeddings_metric() const { return embedding_metric ? *embedding_metric : metric; }
    int nbhd = TOVI_NEAR;  // TOVI_NEAR, TOVI_FAR or TOVI_NEAR_OR_FAR
    std::vector<SizeRequest> sizes;
    ReadOptions read;
    std::optional<std::string> output;
    std::optional<std::string> module;
    // Threads per call: n, or -1 every usable core, -k all but k - 1; 0 when
    // not given (every usable core). tovi_thread_count caps it.
    int jobs = 0;
    bool align = false;     // put named embedding rows into the reference's order
    ItemChoice items;       // --items FILE, --sample M --seed S
    bool progress = false;  // --progress: show progress even when stderr is no terminal
    bool summary = false;
    // --quality: the quality measures instead of the score (quality_mode.h)
    bool quality = false;
    std::optional<long long> max_k;
    std::optional<std::string> curves;
    // --shepard: the Shepard diagram's figures instead of the score
    // (shepard_mode.h); --max-pairs: the most pairs of Spearman's rho
    bool shepard = false;
    std::optional<long long> max_pairs;
    std::optional<std::string> labels;  // --labels FILE: class labels for the neighbourhood hit
    // --report FILE: the report page instead of the score (page_mode.h);
    // --plotly-js FILE: the copy of plotly.js it carries
    std::optional<std::string> report;
    std::optional<std::string> plotly_js;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Throws Refusal for anything it does not understand.
Options parse_options(int argc, const char *const *argv);

std::string help_text();

}  // namespace tovi_cli
