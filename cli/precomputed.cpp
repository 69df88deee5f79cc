#include "precomputed.h"

#include "error.h"

namespace tovi_cli {

std::string metric_names() {
    std::string known;
    for (int i = 0; const char *name = tovi_metric_name_at(i); ++i) known += (i ? "|" : "") + std::string(name);
    return known;
}

int metric_code(const std::string &option, const std::string &name) {
    if (const int code = tovi_metric_code(name.c_str())) return code;
    throw Refusal(option + " must be " + metric_names() + ", not '" + name + "'");
}

const char *metric_name(int code) {
    const char *name = tovi_metric_name(code);
    return name ? name : "?";
}

void check_precomputed(const Table &t, const std::string &path) {
    if (t.rows != t.cols)
        throw Refusal(path + " is read as a matrix of dissimilarities (--precomputed) but has " +
                      std::to_string(t.rows) + " rows of " + std::to_string(t.cols) +
                      " values: it must be square, one row and one column per item");
    if (t.has_missing)
        throw Refusal(path + " has missing entries (NA, nan or empty fields): a matrix of dissimilarities "
                             "has no coordinates to skip, so every entry must be given");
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
