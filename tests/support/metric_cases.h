// The cross-host cases of the other metrics and of matrices of
// dissimilarities: tests/cases/metric_cases.csv lists name, the reference's
// and the embedding's metric by the hosts' names ("precomputed": the file is
// a square matrix, row i holding item i's dissimilarity to every item),
// nbhd and the fractions; the files are as for cases.csv.
#pragma once

#include <string>
#include <vector>

#include "reference/representation_reference.h"

namespace testing_support {

struct MetricCase {
    std::string name, xmetric, ymetric;
    reference::Side x, y;  // coordinates column-major (NA as -1e20), or the square matrix column-major
    int nitem = 0, nbhd = 1, complete = 1;
    std::vector<double> frac;
};

std::vector<MetricCase> load_metric_cases(const std::string &dir);

}  // namespace testing_support
