// Writes NAME.expected.bin for every cross-host case, from the oracle.
#include <cstdio>

#include "cross_host_cases.h"
#include "metric_cases.h"
#include "reference/literal_qtovi.h"
#include "reference/representation_reference.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CASES_DIR\n", argv[0]);
        return 2;
    }
    for (const auto &c : testing_support::load_cross_host_cases(argv[1])) {
        testing_support::write_doubles(std::string(argv[1]) + "/" + c.name + ".expected.bin",
                                       testing_support::run(oracle::literal_qtovi, c.call));
        std::printf("%s: %d items, %d sizes\n", c.name.c_str(), c.call.nitem, c.call.nfrac);
    }
    // The other metrics and matrices of dissimilarities, from the plain
    // reference of the extension's representations.
    for (const auto &c : testing_support::load_metric_cases(argv[1])) {
        testing_support::write_doubles(std::string(argv[1]) + "/" + c.name + ".expected.bin",
                                       reference::score(c.x, c.y, c.nitem, c.complete, c.frac, c.nbhd));
        std::printf("%s: %d items, %zu sizes\n", c.name.c_str(), c.nitem, c.frac.size());
    }
    return 0;
}
