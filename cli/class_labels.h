// --labels FILE: a class label per item for the neighbourhood hit, as the
// module's class codes in the reference's item order.
#pragma once

#include <string>
#include <vector>

#include "table_reader.h"

namespace tovi_cli {

struct ClassLabels {
    std::vector<int> codes;  // per item: 0, 1, ... by first appearance, or TOVI_NO_LABEL
    long long labelled = 0;  // items with a label (the module's count)
    std::vector<std::string> classes;  // each code's label, by code
};

// The file holds one line per item: the label alone, in the reference's
// item order; or the item's name and its label (two fields separated by a
// comma, tab or semicolon), matched by name to the reference's names
// column, each item once, in any order. NA or an empty field is no label.
// Blank lines and lines whose first non-blank character is # are skipped;
// a file with one line more than there are items has a header line first.
// Fields may be double-quoted ("" for a quote); blanks at their ends go.
// Throws Refusal naming the file and line, also when no item has a label.
ClassLabels read_class_labels(const std::string &path, const Table &reference, const std::string &reference_path);

}  // namespace tovi_cli
