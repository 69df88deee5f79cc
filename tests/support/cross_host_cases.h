// The small case set that every host's tests repeat, so the hosts cannot
// drift apart. tests/cases/cases.csv lists name, metric, nbhd and the
// fractions; NAME.x.csv and NAME.y.csv hold the matrices (one row per item,
// NA for a missing coordinate); NAME.expected.bin the scores, nitem x nfrac
// little-endian doubles in column-major order.
#pragma once

#include <string>
#include <vector>

#include "random_case.h"

namespace testing_support {

struct CrossHostCase {
    std::string name;
    Case call;  // complete is 0 when either matrix holds NA (passed as -1e20)
};

std::vector<CrossHostCase> load_cross_host_cases(const std::string &dir);

// A row-per-item CSV as a column-major matrix, NA read as -1e20.
std::vector<double> read_matrix(const std::string &path, int &rows, int &cols, bool &has_missing);
std::vector<std::string> split(const std::string &line, char sep);

std::vector<double> read_doubles(const std::string &path);
void write_doubles(const std::string &path, const std::vector<double> &values);

}  // namespace testing_support
