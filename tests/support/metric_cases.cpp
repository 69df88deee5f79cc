/*
 * Turns the manifest and the paired CSV files of a directory into cases ready for scoring. Each
 * manifest row names two matrices, which are read in turn and must agree on the number of items.
 * An unreadable manifest, an unknown metric or mismatched shapes throw, so one bad case stops the
 * whole load instead of being skipped.
 */
#include "metric_cases.h"

#include <fstream>
#include <stdexcept>

#include "cross_host_cases.h"
#include "dissimilarity/metrics.h"

namespace testing_support {

namespace {

// The module's code (tovi_ext.h) of a host's metric name.
int metric_code(const std::string &name) {
    if (const tovi::Metric *m = tovi::find_metric(name.c_str())) return m->code;
    throw std::runtime_error("unknown metric " + name);
}

reference::Side side(const std::string &path, const std::string &metric, int &rows, bool &missing) {
    reference::Side s;
    int cols = 0;
    s.values = read_matrix(path, rows, cols, missing);
    if (metric == "precomputed") {
        if (rows != cols) throw std::runtime_error(path + " is not square");
        s.layout = 1;  // TOVI_SQUARE: column-major, as read
    } else {
        // Dimension and metric are set for coordinates alone; a precomputed matrix keeps the
        // defaults of Side.
        s.layout = 0;
        s.dim = cols;
        s.metric = metric_code(metric);
    }
    return s;
}

}  // namespace

std::vector<MetricCase> load_metric_cases(const std::string &dir) {
    std::ifstream manifest(dir + "/metric_cases.csv");
    if (!manifest) throw std::runtime_error("cannot read " + dir + "/metric_cases.csv");
    std::vector<MetricCase> cases;
    std::string line;
    std::getline(manifest, line);  // header
    while (std::getline(manifest, line)) {
        const std::vector<std::string> f = split(line, ',');
        MetricCase c;
        c.name = f.at(0);
        c.xmetric = f.at(1);
        c.ymetric = f.at(2);
        c.nbhd = std::stoi(f.at(3));
        // The fifth field holds the fractions separated by spaces, so 0.1 0.2 gives two; at()
        // throws on a row with fewer fields.
        for (const std::string &v : split(f.at(4), ' ')) c.frac.push_back(std::stod(v));
        bool missing = false;
        int yrows = 0;
        c.x = side(dir + "/" + c.name + ".x.csv", c.xmetric, c.nitem, missing);
        c.y = side(dir + "/" + c.name + ".y.csv", c.ymetric, yrows, missing);
        if (yrows != c.nitem) throw std::runtime_error(c.name + ": item counts differ");
        c.complete = missing ? 0 : 1;
        cases.push_back(c);
    }
    return cases;
}

}  // namespace testing_support
