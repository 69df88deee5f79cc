// What the tool prints: per-item scores as CSV, or a summary per size.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sizes.h"

namespace tovi_cli {

struct Scored {
    std::string embedding;       // the file's base name, or its path where base names clash
    std::vector<double> score;  // items x sizes, column-major, as qtovi wrote it
};

// Shortest text that reads back as the same double; NaN is NA, which R and
// pandas both read as missing.
std::string format_score(double value);

// A CSV field as written: quoted, its quotes doubled, where it holds a comma,
// a quote or a line break, or begins or ends with a space (which a reader
// would otherwise trim from a name).
std::string csv_field(const std::string &s);

// One row per item, named by `names` or by its 1-based index, under the
// heading `names_label` (else "item"); one column per embedding and size,
// "umap.csv:k=10".
void write_csv(std::FILE *out, long long items, const std::vector<std::string> &names, const std::string &names_label,
               const std::vector<Size> &sizes, const std::vector<Scored> &results);

// One row per size; for each embedding the mean and median score over the
// items that have one, and the number that have none (NaN).
void write_summary(std::FILE *out, long long items, const std::string &setting, const std::vector<Size> &sizes,
                   const std::vector<Scored> &results);

}  // namespace tovi_cli
