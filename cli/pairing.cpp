/*
 * Decides how the rows of two tables correspond, puts a matrix's columns in the order of its rows,
 * and words warnings about input that looks misread. Hints and warnings are returned as text,
 * empty when there is nothing to say, while input that cannot be used throws Refusal. label_matrix
 * can give a matrix its names from the header, so it has to run before pair_items if those names
 * are to count in the pairing.
 */
#include "pairing.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "error.h"
#include "inputs.h"
#include "precomputed.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

std::string quoted(const std::string &s) { return "'" + s + "'"; }

// Where a file can name its items: a names column, or a matrix's header.
std::string no_names(const std::string &path, bool matrix) {
    return path + " has no item names (" +
           (matrix ? "a first column of names or a header row" : "a first column of names") + ")";
}

}  // namespace

std::string pair_items(const Table &reference, const std::string &reference_path, Table &embedding,
                       const std::string &embedding_path, bool align, bool reference_is_matrix,
                       bool embedding_is_matrix) {
    // Tells which side lacks names: 0 is the reference, 2 is both, and any other value is read as
    // the embedding.
    int unnamed = -1;
    switch (tovi_pairing(!reference.names.empty(), !embedding.names.empty(), align, &unnamed)) {
        case TOVI_PAIR_BY_NAME:
            match_items(reference, reference_path, embedding, embedding_path, align, embedding_is_matrix);
            return "";
        case TOVI_PAIR_BY_POSITION: return "";
        case TOVI_PAIR_REFUSED:
            throw Refusal("--align matches rows by item name, but " +
                          (unnamed == 2 ? "neither " + reference_path + " nor " + embedding_path + " has item names"
                                        : unnamed == 0 ? no_names(reference_path, reference_is_matrix)
                                                       : no_names(embedding_path, embedding_is_matrix)) +
                          ": name the items in both files, or leave out --align to pair rows by position");
        // Any other answer means that one side has names and the other does not; the rows are
        // still paired by position, with the warning below.
        default: break;
    }
    const std::string &named = unnamed == 0 ? embedding_path : reference_path;
    const std::string &other = unnamed == 0 ? reference_path : embedding_path;
    return "warning: " + named + " names its items and " + other + " does not: their rows are paired by position, "
           "row i with row i (name the items in " + other + " to match them by name)";
}

// Works in place. The steps after the check count on a square matrix with one label for each
// column.
void label_matrix(Table &t, const std::string &path) {
    check_precomputed(t, path);
    if (t.column_labels.empty()) return;
    if (t.names.empty()) {
        // The header names the items; the rows stand in its order.
        t.names = t.column_labels;
        return;
    }
    if (t.column_labels == t.names) return;
    const std::size_t n = t.names.size();
    std::unordered_map<std::string, std::size_t> row_of;
    for (std::size_t i = 0; i < n; ++i) row_of.emplace(t.names[i], i);
    // n marks a row whose column has not been found yet, as real columns run from 0 to n - 1.
    std::vector<std::size_t> column_of(n, n);  // the column of row i's item
    for (std::size_t c = 0; c < n; ++c) {
        const auto it = row_of.find(t.column_labels[c]);
        if (it == row_of.end())
            throw Refusal(path + ": the column " + quoted(t.column_labels[c]) +
                          " is not among the row names: a matrix's header must label its columns with the "
                          "items of its rows");
        // A repeated row name ends here too: for rows a, a, b and header a, b, a, both labels a
        // lead to row 0, and the second is refused.
        if (column_of[it->second] != n)
            throw Refusal(path + ": the column label " + quoted(t.column_labels[c]) +
                          " is given twice: each item needs one column");
        column_of[it->second] = c;
    }
    // Every label found once, and as many as rows: each row's item has a
    // column, unless a row name repeats, which pairing refuses by name.
    std::vector<double> values(t.values.size());
    for (std::size_t j = 0; j < n; ++j) {
        if (column_of[j] == n)
            throw Refusal(path + ": the row " + quoted(t.names[j]) + " has no column of its own in the header");
        // Moves whole columns, which are n consecutive values; the rows stay. Rows a, b, c under
        // header c, a, b give column_of = {1, 2, 0}, so old column 1 becomes column 0. A second
        // array is needed because writing in place would overwrite columns not yet copied.
        std::copy_n(t.values.begin() + static_cast<std::ptrdiff_t>(column_of[j] * n), n,
                    values.begin() + static_cast<std::ptrdiff_t>(j * n));
    }
    t.values = std::move(values);
    // The labels must follow the moved columns.
    t.column_labels = t.names;
}

std::string matrix_hint(const Table &t, const std::string &path, const char *which) {
    bool labels_match = false;
    if (!t.names.empty() && t.column_labels.size() == t.names.size()) {
        // Sorted copies make the order irrelevant but still count repeats: a, a, b does not match
        // a, b, b.
        std::vector<std::string> rows = t.names, columns = t.column_labels;
        std::sort(rows.begin(), rows.end());
        std::sort(columns.begin(), columns.end());
        labels_match = rows == columns;
    }
    if (!tovi_looks_like_matrix(t.values.data(), t.rows, t.cols, labels_match ? 1 : 0)) return "";
    return "warning: " + path + " is read as " + std::to_string(t.rows) + " items of " + std::to_string(t.cols) +
           " coordinates, but it looks like a matrix of dissimilarities (" +
           (labels_match ? "its column labels are its row names" : "square, symmetric, with a zero diagonal") +
           "): --precomputed " + which + " reads it as one";
}

std::string similarity_hint(const Table &t, const std::string &path) {
    // Reads the values as a full square of t.rows by t.rows, so it is meant for a table taken as a
    // matrix.
    if (!tovi_looks_like_similarities(t.values.data(), t.rows, TOVI_SQUARE)) return "";
    return "warning: the diagonal of " + path +
           " is the largest entry of every row, as in similarities: --precomputed expects dissimilarities "
           "(small is near; an item is nearest itself), e.g. 1 - s or max - s";
}

}  // namespace tovi_cli
