// One embedding's scores through the extension module's tovi_score: the
// threads, a list of items, the status, and a progress line on standard
// error read from the module's done counter by this thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tovi_ext.h"

namespace tovi_cli {

struct ExtRoutines {
    decltype(tovi_score) *score = nullptr;  // null when none was found; `why` says why
    decltype(tovi_status_text) *status_text = nullptr;
    std::string path, why;
    // Several embeddings in one pass; null in a module without it.
    decltype(tovi_score_embeddings) *score_embeddings = nullptr;
};

struct ScoreJob {
    tovi_representation x, y;
    int nitem, nbhd, complete;
    const std::vector<double> *fractions;
    const std::vector<int> *items;  // null: every item
    int threads;
    bool progress;                  // show items done, rate and time left
};

// Runs call(), an entry's call with q, with q's done counter set here; with
// progress, on a thread of its own while this one shows items done out of
// nrow, the rate and the time left on standard error. Returns its status.
int run_with_progress(tovi_request &q, long long nrow, bool progress, const std::function<int()> &call);

// The status of tovi_score; score is resized to rows x fractions and holds
// the result on TOVI_OK.
int score_with_ext(const ExtRoutines &ext, const ScoreJob &job, std::vector<double> &score);

// The same for jobs that differ in their embedding alone, in one call of
// tovi_score_embeddings (ext.score_embeddings must be set): every job's
// request is checked first; scores[j] is resized and holds job j's result
// on TOVI_OK.
int score_many_with_ext(const ExtRoutines &ext, const std::vector<ScoreJob> &jobs,
                        std::vector<std::vector<double>> &scores);

}  // namespace tovi_cli
