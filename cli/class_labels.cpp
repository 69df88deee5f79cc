/*
 * Turns a text file of labels into one integer class code per reference item. Lines are first read
 * and split into fields, then checked for width and count, then tied to items by position or by
 * name, and only then coded. That order matters: the header decision needs the line count, and
 * coding needs the finished line-to-item table. Anything that does not fit ends in a Refusal, so a
 * returned result covers the whole reference.
 */
#include "class_labels.h"

#include <fstream>
#include <unordered_map>

#include "error.h"
#include "trimmed.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

// The number is the line's place in the file, kept because skipped lines make the index in the
// vector differ from it.
struct Line {
    long long number;
    std::vector<std::string> fields;
};

// The fields of one line: split at commas, tabs or semicolons outside
// double quotes, each trimmed and unquoted.
std::vector<std::string> split(const std::string &line, const std::string &where) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, and the extra increment skips
            // its second half: """a""" gives "a" with its quotes.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"' && trimmed(field).empty()) {
            // A quote opens a quoted field only when nothing but blanks came before it; in 5"x the
            // quote is an ordinary character.
            quoted = was_quoted = true;
            field.clear();
        } else if (c == ',' || c == '\t' || c == ';') {
            // Quoted text is kept as written, blanks included; only unquoted text is trimmed.
            fields.push_back(was_quoted ? field : trimmed(field));
            field.clear();
            was_quoted = false;
        } else if (!was_quoted) {
            field += c;
        } else if (c != ' ' && c != '\r') {
            throw Refusal(where + "text after a closing quote");
        }
    }
    if (quoted) throw Refusal(where + "a quote is not closed");
    // The last field has no separator after it, so it is added here: "a," gives two fields, the
    // second empty, and the result never has fewer than one.
    fields.push_back(was_quoted ? field : trimmed(field));
    return fields;
}

std::string quoted_name(const std::string &s) { return "'" + s + "'"; }

}  // namespace

ClassLabels read_class_labels(const std::string &path, const Table &reference, const std::string &reference_path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Refusal("--labels: cannot read " + path);
    std::vector<Line> lines;
    std::string text;
    // Skipped lines are counted too, so messages give the number an editor shows.
    for (long long number = 1; std::getline(in, text); ++number) {
        const std::string t = trimmed(text);
        if (t.empty() || t[0] == '#') continue;
        lines.push_back({number, split(t, path + ":" + std::to_string(number) + ": ")});
    }
    // getline stops alike at the end of the file and on a read error; only bad() tells a truncated
    // read from a complete one.
    if (in.bad()) throw Refusal("--labels: cannot read " + path);
    const std::size_t n = static_cast<std::size_t>(reference.rows);
    const std::size_t width = lines.empty() ? 1 : lines.back().fields.size();
    for (const Line &l : lines)
        if (l.fields.size() != width || width > 2)
            throw Refusal(path + ":" + std::to_string(l.number) + ": " + std::to_string(l.fields.size()) +
                          " fields; --labels takes one per line (the label) or two (the item's name and label)" +
                          (width <= 2 ? ", the same on every line" : ""));
    std::size_t first = 0;
    // With 3 items, 4 lines mean a header and 3 mean none; the header's text is not examined, but
    // its field count was checked above.
    if (lines.size() == n + 1) first = 1;  // a header line
    else if (lines.size() != n)
        throw Refusal("--labels: " + path + " has " + std::to_string(lines.size()) + " lines of labels for the " +
                      std::to_string(n) + " items of " + reference_path +
                      ": give one line per item (NA for an item without a label)");

    // Each line's item: its place in the file, or the item its name names.
    std::vector<std::size_t> item_of(lines.size());
    if (width == 2) {
        if (reference.names.empty())
            throw Refusal("--labels: " + path + " names its items, but " + reference_path +
                          " has no names column to match them to; give the labels alone, in its order");
        std::unordered_map<std::string, std::size_t> by_name;
        // A repeated reference name keeps its first position, leaving fewer than n names for n
        // lines, so the loop below must then refuse one of them.
        for (std::size_t i = 0; i < n; ++i) by_name.emplace(reference.names[i], i);
        // Holds the line that named each item; 0 means none yet, as line numbers start at 1.
        std::vector<long long> given_on(n, 0);
        for (std::size_t r = first; r < lines.size(); ++r) {
            const Line &l = lines[r];
            const std::string where = path + ":" + std::to_string(l.number) + ": ";
            const auto found = by_name.find(l.fields[0]);
            if (found == by_name.end())
                throw Refusal(where + "the item " + quoted_name(l.fields[0]) + " is not in " + reference_path);
            if (given_on[found->second] != 0)
                throw Refusal(where + "the item " + quoted_name(l.fields[0]) + " is given again (first on line " +
                              std::to_string(given_on[found->second]) + ")");
            given_on[found->second] = l.number;
            item_of[r] = found->second;
        }
    } else {
        for (std::size_t r = first; r < lines.size(); ++r) item_of[r] = r - first;
    }

    ClassLabels labels{std::vector<int>(n, TOVI_NO_LABEL), 0, {}};
    std::unordered_map<std::string, int> classes;
    for (std::size_t r = first; r < lines.size(); ++r) {
        const std::string &label = lines[r].fields[width - 1];
        if (label.empty() || label == "NA") continue;
        // The size is taken before the insertion, so a new label gets the next free code and
        // matches its index in labels.classes. Lines b, a, NA, b give codes 0, 1, no label, 0.
        const auto [at, added] = classes.emplace(label, static_cast<int>(classes.size()));
        if (added) labels.classes.push_back(label);
        labels.codes[item_of[r]] = at->second;
    }
    labels.labelled = tovi_labelled_items(reference.rows, labels.codes.data());
    if (labels.labelled == 0)
        throw Refusal("--labels: " + path + " labels no item, so there is no neighbourhood hit to count");
    return labels;
}

}  // namespace tovi_cli
