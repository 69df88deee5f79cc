/*
 * Turns tables and metric names into the sides the module measures, and refuses a matrix it could
 * not use. A side only points into its table's values, so the table must outlive it and keep its
 * storage.
 */
#include "precomputed.h"

#include <cmath>

#include "error.h"

namespace tovi_cli {

std::string metric_names() {
    std::string known;
    for (int i = 0; const char *name = tovi_metric_name_at(i); ++i) known += (i ? "|" : "") + std::string(name);
    return known;
}

int metric_code(const std::string &option, const std::string &name) {
    // Code 0 stands for an unknown name, so it falls through to the refusal, which lists the known
    // metrics.
    if (const int code = tovi_metric_code(name.c_str())) return code;
    throw Refusal(option + " must be " + metric_names() + ", not '" + name + "'");
}

const char *metric_name(int code) {
    const char *name = tovi_metric_name(code);
    return name ? name : "?";
}

// Only the row count goes to the module, so the table must already be square; check_precomputed
// tests that first.
void check_entries(const Table &t, const std::string &path) {
    const tovi_representation matrix{t.values.data(), TOVI_SQUARE, 0, 0};
    long long row = 0, column = 0;
    if (!tovi_invalid_entry(&matrix, static_cast<int>(t.rows), &row, &column)) return;
    // Values lie column by column: in a matrix of 5 rows, row 1 and column 2 (from 0) are at 1 + 2
    // * 5 = 11.
    const double v = t.values[static_cast<std::size_t>(row + column * t.rows)];
    const std::string what = std::isinf(v) ? (v > 0 ? "infinite (inf)" : "infinite (-inf)")
                                           : "missing (NA, nan, an empty field or -1e20)";
    // Fields count from 1, and a names field shifts them by one: column 2 is field 3, or field 4
    // in a file with names.
    const long long field = column + 1 + (t.names.empty() ? 0 : 1);
    throw Refusal(path + ":" + std::to_string(t.line_of(static_cast<std::size_t>(row))) + ":" +
                  std::to_string(field) + ": the dissimilarity of item " + std::to_string(row + 1) + " to item " +
                  std::to_string(column + 1) + " is " + what +
                  ": a matrix of dissimilarities (--precomputed) needs a finite number in every entry, as only "
                  "coordinates can be missing");
}

void check_precomputed(const Table &t, const std::string &path) {
    if (t.rows != t.cols)
        throw Refusal(path + " is read as a matrix of dissimilarities (--precomputed) but has " +
                      std::to_string(t.rows) + " rows of " + std::to_string(t.cols) +
                      " values: it must be square, one row and one column per item");
    check_entries(t, path);
}

tovi_representation side_of(const Table &t, bool precomputed, int metric) {
    if (precomputed) return {t.values.data(), TOVI_SQUARE, 0, 0};
    return {t.values.data(), TOVI_COORDINATES, static_cast<int>(t.cols), metric};
}

int qtovi_code(int metric) {
    // qtovi has no code for the distance itself; its square ranks alike.
    if (metric == TOVI_EUCLIDEAN) return TOVI_SQEUCLIDEAN;
    return metric == TOVI_SQEUCLIDEAN || metric == TOVI_CORRELATION || metric == TOVI_INNER ? metric : 0;
}

bool qtovi_serves(const tovi_representation &x, const tovi_representation &y) {
    return x.layout == TOVI_COORDINATES && y.layout == TOVI_COORDINATES && x.metric == y.metric &&
           qtovi_code(x.metric) != 0;
}

}  // namespace tovi_cli
