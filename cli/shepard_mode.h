// tovi --shepard: the Shepard diagram's figures of every embedding (stress,
// scaled stress, Pearson's r, Spearman's rho), from tovi_ext.so beside tovi.so.
#pragma once

#include <cstdio>
#include <vector>

#include "module_loader.h"
#include "options.h"
#include "table_reader.h"

namespace tovi_cli {

// Writes one CSV row of figures per embedding to out; with progress, rows
// done on standard error. Notes on standard error (unless quiet) when
// pairs were left out or rho read a sample. Throws Refusal.
void run_shepard(const Options &o, const Table &reference, const std::vector<Table> &embeddings,
                 const Module &module, int jobs, bool progress, std::FILE *out);

}  // namespace tovi_cli
