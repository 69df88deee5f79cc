// The two sides of a call as the module takes them: a file of coordinates
// measured by a metric, or (--precomputed) a file that is itself the square
// matrix of dissimilarities, row i holding item i's to every item.
#pragma once

#include <string>

#include "table_reader.h"
#include "tovi_ext.h"

namespace tovi_cli {

// The metrics by name, as --metric and --embedding-metric take them, and
// their codes; "euclidean" ranks as "sqeuclidean" does, exactly.
int metric_code(const std::string &option, const std::string &name);
const char *metric_name(int code);
std::string metric_names();

// Throws Refusal, naming the line and field, for the first entry of a
// square matrix of dissimilarities that the module's rule refuses (NaN,
// infinite or missing: tovi_invalid_entry).
void check_entries(const Table &t, const std::string &path);

// Throws Refusal when a file read as a matrix of dissimilarities is not
// square or has an entry check_entries refuses; its labels are matched
// in pairing.h.
void check_precomputed(const Table &t, const std::string &path);

// The request's side for a table: the matrix as read (rows x cols,
// column-major, so that entry (i, j) is item i's dissimilarity to item j),
// or coordinates with the metric.
tovi_representation side_of(const Table &t, bool precomputed, int metric);

// Whether qtovi itself computes this pair of sides.
bool qtovi_serves(const tovi_representation &x, const tovi_representation &y);

// qtovi's own code for a metric it computes (0 for one it does not).
int qtovi_code(int metric);

}  // namespace tovi_cli
