// Reads one representation from a text table: one row per item, separated by
// commas, tabs, semicolons or white space, with an optional header row and an
// optional first column of item names. Lines whose first non-blank character
// is # are comments, wherever they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tovi_ext.h"

namespace tovi_cli {

enum class Separator { detect, comma, tab, semicolon, whitespace };
enum class Choice { detect, yes, no };

struct ReadOptions {
    Separator separator = Separator::detect;
    Choice header = Choice::detect;
    Choice names = Choice::detect;
};

// What a file is read for, beyond what the user chose.
struct ReadPurpose {
    // A matrix of dissimilarities: infinite entries are read as they are
    // and no row needs a value present (the matrix's own check names any
    // entry it cannot rank), and no column is looked at as item ids.
    bool matrix = false;
    // The most items the run takes (0: as many as the module can rank),
    // and why, for the refusal: reading stops as soon as the rows pass it.
    long long max_items = 0;
    std::string max_items_why;
};

struct Table {
    long long rows = 0, cols = 0;
    std::vector<double> values;      // rows x cols, column-major; a missing coordinate holds missing_code
    std::vector<std::string> names;  // empty unless the file has a names column
    std::string names_label;         // the header's name of the names column, if any
    std::vector<std::string> column_labels;  // the header's labels of the value columns, if any
    bool has_missing = false;
    bool has_header = false;
    long long first_line = 1;        // the line of the first item
    std::vector<long long> item_lines;  // each item's line where comment lines stand among the items, else empty
    long long line_of(std::size_t item) const {
        return item_lines.empty() ? first_line + static_cast<long long>(item) : item_lines[item];
    }
    // Unnamed by detection, and the first of several columns holds strictly
    // increasing whole numbers: more likely ids than a coordinate.
    bool id_like_first_column = false;
    // The first coordinate column whose heading looks like item ids
    // (tovi_id_like_name; 1-based, 0: none) and that heading.
    long long id_like_heading_column = 0;
    std::string id_like_heading;
    Separator separator = Separator::comma;
};

// The module's code for a missing coordinate.
constexpr double missing_code = TOVI_MISSING_CODE;

// Parses the text of a file; `name` is how messages call it. Numbers are read
// exactly (the nearest double; below the smallest subnormal, 0); NA, nan,
// empty fields and -1e20 are missing. Names and headings lose the blanks at
// their ends, quoted or not. Refuses infinite values, an item with no
// coordinate present, and UTF-16 or UTF-32 text. Throws Refusal, naming the file, line and
// column.
Table parse_table(std::string_view text, const std::string &name, const ReadOptions &options,
                  const ReadPurpose &purpose = {});

Table read_table(const std::string &path, const ReadOptions &options, const ReadPurpose &purpose = {});

}  // namespace tovi_cli
