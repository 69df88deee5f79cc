// The rules that tie the files of one run together: items matched by name,
// what each file was read as, distinct column labels, and what the chosen
// metric can take.
#pragma once

#include <string>
#include <vector>

#include "table_reader.h"

namespace tovi_cli {

// When both files name their items, the names must be the reference's: the
// same ones in another order are refused, or with `align` the embedding's
// rows (and a matrix's columns too) are put into the reference's order; a
// name that the reference lacks, or one given twice, is refused, naming it.
// Without names on both sides it does nothing (pairing.h says how those
// pair). Throws Refusal.
void match_items(const Table &reference, const std::string &reference_path, Table &embedding,
                 const std::string &embedding_path, bool align, bool embedding_is_matrix = false);

// One line for standard error: what the file was read as (the items'
// names from its header row: a matrix of dissimilarities without row names).
std::string describe(const std::string &path, const Table &t, bool names_from_header = false);

// The warning, if any, for a first column that looks like item ids.
std::string id_column_warning(const std::string &path, const Table &t);

// A label per embedding: its base name, or the path as given where two base
// names are the same; paths given twice are refused.
std::vector<std::string> embedding_labels(const std::vector<std::string> &paths);

// The warnings for what the metric takes badly (correlation over 2
// coordinates or fewer), naming the option that chose it.
std::vector<std::string> check_metric(int metric, const std::string &path, const Table &t,
                                      const std::string &option = "--metric");

// Refuses the inner product for a pair with a missing value in either file:
// the module would compare the rows by correlation instead.
void check_missing_metric(int xmetric, const Table &x, const std::string &xpath, int ymetric, const Table &y,
                          const std::string &ypath);

}  // namespace tovi_cli
