#include "precomputed.h"

#include "error.h"

namespace tovi_cli {

namespace {

struct Metric {
    const char *name;
    int code;
};
constexpr Metric metrics[] = {{"euclidean", TOVI_SQEUCLIDEAN}, {"sqeuclidean", TOVI_SQEUCLIDEAN},
                              {"correlation", TOVI_CORRELATION}, {"inner", TOVI_INNER},
                              {"cosine", TOVI_COSINE},           {"manhattan", TOVI_MANHATTAN},
                              {"chebyshev", TOVI_CHEBYSHEV}};

}  // namespace

std::string metric_names() {
    std::string known;
    for (const Metric &m : metrics) known += (known.empty() ? "" : "|") + std::string(m.name);
    return known;
}

int metric_code(const std::string &option, const std::string &name) {
    for (const Metric &m : metrics)
        if (name == m.name) return m.code;
    throw Refusal(option + " must be " + metric_names() + ", not '" + name + "'");
}

const char *metric_name(int code) {
    for (const Metric &m : metrics)
        if (m.code == code) return m.name;
    return "?";
}

void check_precomputed(const Table &t, const std::string &path, const Table &other, const std::string &other_path) {
    if (t.rows != t.cols)
        throw Refusal(path + " is read as a matrix of dissimilarities (--precomputed) but has " +
                      std::to_string(t.rows) + " rows of " + std::to_string(t.cols) +
                      " values: it must be square, one row and one column per item");
    if (t.has_missing)
        throw Refusal(path + " has missing entries (NA, nan or empty fields): a matrix of dissimilarities "
                             "has no coordinates to skip, so every entry must be given");
    if (t.names.empty() || other.names.empty() || t.names.size() != other.names.size()) return;
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] != other.names[i])
            throw Refusal(path + " names item " + std::to_string(i + 1) + " '" + t.names[i] + "', " + other_path +
                          " names it '" + other.names[i] + "': the files must list the same items in the same order");
}

tovi_representation side_of(const Table &t, bool precomputed, int metric) {
    if (precomputed) return {t.values.data(), TOVI_SQUARE, 0, 0};
    return {t.values.data(), TOVI_COORDINATES, static_cast<int>(t.cols), metric};
}

bool qtovi_serves(const tovi_representation &x, const tovi_representation &y) {
    return x.layout == TOVI_COORDINATES && y.layout == TOVI_COORDINATES && x.metric == y.metric &&
           (x.metric == TOVI_SQEUCLIDEAN || x.metric == TOVI_CORRELATION || x.metric == TOVI_INNER);
}

}  // namespace tovi_cli
