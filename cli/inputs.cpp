/*
 * Prepares tables for scoring and words what the user is told about them. match_items brings an
 * embedding's rows into the reference's order or refuses the pair, and it is the only function
 * here that changes a table. The others describe a table, pick short labels for embeddings, or
 * test a metric against the data. Problems that would spoil the result are thrown as a Refusal
 * naming the file, while doubtful but usable input gives warning text that the caller must show.
 */
#include "inputs.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <unordered_map>

#include "error.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

std::string quoted(const std::string &s) { return "'" + s + "'"; }

std::string line_of(const Table &t, std::size_t item) { return std::to_string(t.line_of(item)); }

// Where each name stands; a name given twice is refused.
std::unordered_map<std::string, std::size_t> positions(const Table &t, const std::string &path) {
    std::unordered_map<std::string, std::size_t> at;
    at.reserve(t.names.size());
    for (std::size_t i = 0; i < t.names.size(); ++i) {
        const auto [it, fresh] = at.emplace(t.names[i], i);
        // emplace leaves the first entry in place, so it->second still gives the earlier line for
        // the message.
        if (!fresh)
            throw Refusal(path + ":" + line_of(t, i) + ": the item name " + quoted(t.names[i]) +
                          " is also on line " + line_of(t, it->second) +
                          ": items matched by name need distinct names (--no-names pairs rows by position)");
    }
    return at;
}

}  // namespace

// Builds a map from reference items to embedding rows, then either reports the first difference or
// rewrites the embedding through the map. Both tables must already have the same number of items,
// as the map is sized by the reference and filled from the embedding.
void match_items(const Table &reference, const std::string &reference_path, Table &embedding,
                 const std::string &embedding_path, bool align, bool embedding_is_matrix) {
    // Without names on both sides rows pair by position. Equal name lists return before the search
    // for duplicates, so repeated names are accepted when the order already agrees.
    if (reference.names.empty() || embedding.names.empty() || reference.names == embedding.names) return;
    const auto in_reference = positions(reference, reference_path);
    // Called only for its refusal of repeated names; with one, two rows would claim the same item
    // and another item would have none.
    positions(embedding, embedding_path);
    // Equal counts and distinct names: if every name is found, the two sets
    // are the same.
    std::vector<std::size_t> from(reference.names.size());  // embedding row of reference item i
    for (std::size_t r = 0; r < embedding.names.size(); ++r) {
        const auto it = in_reference.find(embedding.names[r]);
        if (it == in_reference.end())
            throw Refusal(embedding_path + ":" + line_of(embedding, r) + ": the item " + quoted(embedding.names[r]) +
                          " is not in " + reference_path);
        // For reference a, b, c and embedding c, a, b this gives from = 1, 2, 0.
        from[it->second] = r;
    }
    if (!align) {
        // The search needs no bound: identical lists returned at the top, so some position
        // differs.
        std::size_t i = 0;
        while (reference.names[i] == embedding.names[i]) ++i;
        throw Refusal(embedding_path + " holds the items of " + reference_path + " in another order (line " +
                      line_of(embedding, i) + " is " + quoted(embedding.names[i]) + ", where " + reference_path +
                      " has " + quoted(reference.names[i]) + "); --align puts its rows into " + reference_path +
                      "'s order");
    }
    const std::size_t n = from.size(), cols = static_cast<std::size_t>(embedding.cols);
    // Values are stored column by column, item i of column c at i + c * n. The new order is built
    // in a copy because rows still to be read would be overwritten in place. With from = 1, 2, 0,
    // a matrix's cell for items 0 and 1 comes from row 1, column 2, at index 1 + 2 * 3 = 7.
    std::vector<double> values(embedding.values.size());
    std::vector<std::string> names(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A matrix's columns are items too, in its rows' order.
        for (std::size_t c = 0; c < cols; ++c)
            values[i + c * n] = embedding.values[from[i] + (embedding_is_matrix ? from[c] : c) * n];
        names[i] = embedding.names[from[i]];
    }
    embedding.values = std::move(values);
    embedding.names = std::move(names);
}

// Gives one line such as "y.csv: 150 items, 2 coordinates, item names in the first column, no
// header row". names_from_header matters only when the table has names.
std::string describe(const std::string &path, const Table &t, bool names_from_header) {
    std::string s = path + ": " + std::to_string(t.rows) + (t.rows == 1 ? " item, " : " items, ") +
                    std::to_string(t.cols) + (t.cols == 1 ? " coordinate" : " coordinates");
    s += t.names.empty()       ? ", no item names"
         : names_from_header ? ", item names in the header row"
                             : ", item names in the first column";
    s += t.has_header ? ", a header row" : ", no header row";
    if (t.has_missing) s += ", missing values";
    return s;
}

// Returns at most one warning, or an empty string for none. A telling heading takes precedence
// over a first column that merely looks like a count.
std::string id_column_warning(const std::string &path, const Table &t) {
    // The column number counts from 1, so 0 means no such heading. The --names advice is given
    // only for column 1 of a table without names; elsewhere the user is told to drop the column.
    if (t.id_like_heading_column > 0)
        return "warning: column " + quoted(t.id_like_heading) + " of " + path +
               " is named like item ids and is read as coordinate " + std::to_string(t.id_like_heading_column) +
               (t.id_like_heading_column == 1 && t.names.empty()
                    ? " (--names reads it as item names, --no-names keeps it as a coordinate without this warning)"
                    : " (leave it out of the file if it is no coordinate)");
    if (!t.id_like_first_column) return "";
    return "warning: the first column of " + path +
           " holds strictly increasing whole numbers, like item ids, and is read as a coordinate "
           "(--names reads it as item names, --no-names keeps it as a coordinate without this warning)";
}

// Labels each embedding by its file name, or by its whole path where another has the same file
// name: a/y.csv, b/y.csv and c/z.csv become a/y.csv, b/y.csv and z.csv. As equal paths are
// refused, no two labels are the same.
std::vector<std::string> embedding_labels(const std::vector<std::string> &paths) {
    auto base = [](const std::string &p) {
        const std::size_t slash = p.find_last_of('/');
        return slash == std::string::npos ? p : p.substr(slash + 1);
    };
    std::vector<std::string> labels;
    for (std::size_t e = 0; e < paths.size(); ++e) {
        bool clash = false;
        for (std::size_t o = 0; o < paths.size(); ++o) {
            if (o == e) continue;
            // Paths are compared as text, so y.csv and ./y.csv count as two embeddings and merely
            // clash.
            if (paths[o] == paths[e]) throw Refusal("the embedding " + paths[e] + " is given twice");
            if (base(paths[o]) == base(paths[e])) clash = true;
        }
        labels.push_back(clash ? paths[e] : base(paths[e]));
    }
    return labels;
}

void check_missing_metric(int xmetric, const Table &x, const std::string &xpath, int ymetric, const Table &y,
                          const std::string &ypath) {
    // The module's request check says which metric cannot take the missing
    // values; its other findings come up where the call is made.
    tovi_request q{};
    // Limited before the conversion, so that a huge row count cannot wrap to a wrong int.
    q.nitem = static_cast<int>(std::min<long long>(x.rows, tovi_max_items()));
    q.x = {x.values.data(), TOVI_COORDINATES, static_cast<int>(x.cols), xmetric};
    q.y = {y.values.data(), TOVI_COORDINATES, static_cast<int>(y.cols), ymetric};
    // One flag serves both sides, so missing values in either table affect the metrics of both.
    q.complete = x.has_missing || y.has_missing ? 0 : 1;
    q.threads = 1;
    // The check needs some neighbour count; a single 1 stands in, since only the metric finding is
    // used.
    const long long one = 1;
    const tovi_check check{TOVI_FOR_SCORE, &one, 1, TOVI_NEAR, 0};
    tovi_finding found{};
    // Every other finding is passed over here, including one that the module reports ahead of the
    // metric.
    if (tovi_check_request(&q, &check, &found) == TOVI_OK || found.fault != TOVI_FAULT_MISSING_METRIC) return;
    const std::string option = found.at == 0 ? "--metric" : "--embedding-metric";
    // The option comes from the side whose metric failed, but the file is one that has missing
    // values. These can differ: an embedding metric may fail because of gaps in the reference.
    throw Refusal(option + " inner cannot take the missing values of " + (x.has_missing ? xpath : ypath) +
                  ": with missing values rows are compared by correlation; fill them in, or choose " + option +
                  " correlation or euclidean");
}

std::vector<std::string> check_metric(int metric, const std::string &path, const Table &t, const std::string &option) {
    std::vector<std::string> warnings;
    // A column count beyond int is capped; the message below still gives the true one.
    const int dim = static_cast<int>(std::min<long long>(t.cols, INT_MAX));
    const std::string over = "warning: correlation over the " + std::to_string(t.cols) + " coordinate" +
                             (t.cols == 1 ? "" : "s") + " of " + path;
    // With 2 coordinates a row either rises or falls: (1, 2) and (3, 7) correlate at +1, (1, 2)
    // and (5, 4) at -1. With 1 there is no spread to divide by. These cases warn but do not
    // refuse, and other verdicts leave the list empty.
    switch (tovi_metric_degenerate(metric, dim)) {
        case TOVI_METRIC_UNDEFINED:
            warnings.push_back(over + " is undefined: a row of 1 coordinate has no spread, so every dissimilarity "
                                      "is NaN and the ranks are the sort's order alone; " + option +
                                      " euclidean compares them by distance");
            break;
        case TOVI_METRIC_SIGN_ONLY:
            warnings.push_back(over + " says little: any two rows of " + std::to_string(t.cols) +
                               " coordinates correlate at +1 or -1, so ties are broken by rounding; " + option +
                               " euclidean compares them by distance");
            break;
        default: break;
    }
    return warnings;
}

}  // namespace tovi_cli
