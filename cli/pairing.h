// How the rows of two files are paired, a matrix's columns matched to its
// rows by their labels, and the hints where a file seems to be read as
// what it is not. The rules are the core's (tovi_ext.h); this file gives
// them the command line's words.
#pragma once

#include <string>

#include "table_reader.h"

namespace tovi_cli {

// Pairs the embedding's rows with the reference's by the core's rule: both
// named, matched by name (match_items); one named, by position, with the
// warning returned; neither, by position, silently (""); --align with a
// file that names no items is refused, naming it. Throws Refusal.
std::string pair_items(const Table &reference, const std::string &reference_path, Table &embedding,
                       const std::string &embedding_path, bool align, bool reference_is_matrix,
                       bool embedding_is_matrix);

// A file read as a matrix of dissimilarities: square and with every entry
// (else refused), and its columns put into its rows' order by their labels
// (the header row) where it has both; with column labels alone, those name
// its items. Column labels that are not its row names, or one given twice,
// are refused naming it. Throws Refusal.
void label_matrix(Table &t, const std::string &path);

// The warning, if any, for a file read as coordinates that looks like a
// matrix of dissimilarities, naming --precomputed `which`
// ("reference" or "embeddings").
std::string matrix_hint(const Table &t, const std::string &path, const char *which);

// The warning, if any, for a matrix read with --precomputed that looks
// like similarities (its diagonal the largest entry of every row).
std::string similarity_hint(const Table &t, const std::string &path);

}  // namespace tovi_cli
