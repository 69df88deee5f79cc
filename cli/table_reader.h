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
Table parse_table(std::string_view text, const std::string &name, const ReadOptions &options);

Table read_table(const std::string &path, const ReadOptions &options);

}  // namespace tovi_cli
