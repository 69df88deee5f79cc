// tovi --report FILE: one self-contained HTML page of every embedding
// against the reference (docs/report.md), from the extension module's
// results: the quality measures over every K, the rank error, the Shepard
// diagram, the neighbourhood hit with --labels and each item's nearest.
#pragma once

#include <string>
#include <vector>

#include "class_labels.h"
#include "module_loader.h"
#include "options.h"
#include "table_reader.h"

namespace tovi_cli {

// The page's text: the embedded template filled with the plotting script
// (plotting_script, the text of plotly.js) and the data. With progress,
// items done on standard error. Throws Refusal.
std::string report_page(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                        const Module &module, int jobs, bool progress, const ClassLabels *classes,
                        const std::string &plotting_script);

// The template the tool carries (report/report.html at build time).
std::string report_template();

}  // namespace tovi_cli
