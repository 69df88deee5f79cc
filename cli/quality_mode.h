// tovi --quality: trustworthiness, continuity, Q_NX, R_NX, LCMC and the AUC
// of every embedding, from tovi_ext.so beside tovi.so.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "class_labels.h"
#include "module_loader.h"
#include "options.h"
#include "table_reader.h"

namespace tovi_cli {

// Writes the per-item measures at the requested sizes (CSV), or with
// --summary a table of T, C and R_NX at those sizes and the AUC per
// embedding, to out; with --curves the curves to `curves` too (else null).
// With items (0-based, in the order to report them) the rows of those items
// only, each ranked against every item; with progress, items done on
// standard error as the score shows them. With classes (--labels, read
// before), the neighbourhood hit too. Throws Refusal.
void run_quality(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                 const Module &module, int jobs, const std::optional<std::vector<int>> &items, bool progress,
                 std::FILE *out, std::FILE *curves, const ClassLabels *classes = nullptr);

}  // namespace tovi_cli
