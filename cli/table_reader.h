// Reads one representation from a text table: one row per item, separated by
// commas, tabs, semicolons or white space, with an optional header row and an
// optional first column of item names.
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
    bool has_missing = false;
    bool has_header = false;
    long long first_line = 1;        // the line of the first item; item i is on line first_line + i
    // Unnamed by detection, and the first of several columns holds strictly
    // increasing whole numbers: more likely ids than a coordinate.
    bool id_like_first_column = false;
    Separator separator = Separator::comma;
};

// The module's code for a missing coordinate.
constexpr double missing_code = TOVI_MISSING_CODE;

// Parses the text of a file; `name` is how messages call it. Numbers are read
// exactly (the nearest double; below the smallest subnormal, 0); NA, nan,
// empty fields and -1e20 are missing. Refuses infinite values and an item
// with no coordinate present. Throws Refusal, naming the file, line and
// column.
Table parse_table(std::string_view text, const std::string &name, const ReadOptions &options);

Table read_table(const std::string &path, const ReadOptions &options);

}  // namespace tovi_cli
