// A handful of calls through the built module, loaded as a host loads it, for
// valgrind's memcheck: every measure, rows long enough to partition, ties,
// NaN, the missing code, and the degenerate sizes. Each result is also
// compared with the oracle; the exit status is non-zero on any difference.
// Usage: memcheck_driver path/to/tovi.so
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "reference/literal_qtovi.h"
#include "support/random_case.h"

namespace {

using testing_support::Case;

Case grid_case(int nitem, int metric, int complete) {
    Case c;
    c.nitem = nitem;
    c.xdim = 4;
    c.ydim = 2;
    c.nfrac = 3;
    c.metric = metric;
    c.nbhd = 3;
    c.complete = complete;
    for (int i = 0; i < nitem * c.xdim; ++i) c.x.push_back((i * 7 % 5) - 2.0);  // many ties
    for (int i = 0; i < nitem * c.ydim; ++i) c.y.push_back((i * 3 % 11) * 0.5);
    if (nitem > 2) {
        c.x[1] = -1e20;  // missing when complete is 0, a number otherwise
        c.y[nitem + 2] = -1e20;
        c.x[2] = std::nan("");
    }
    c.frac = {0.1, 0.5, 1.0};
    c.score.assign(nitem > 0 ? nitem * c.nfrac : 0, 0.0);
    return c;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (int metric : {1, 2, 3})
        for (int complete : {0, 1}) all.push_back(grid_case(23, metric, complete));
    all.push_back(grid_case(1, 1, 1));
    all.push_back(grid_case(0, 1, 1));
    Case empty_rows = grid_case(9, 2, 1);
    empty_rows.xdim = 0;
    empty_rows.x.clear();
    all.push_back(empty_rows);
    for (std::uint64_t seed = 1; seed <= 8; ++seed) all.push_back(testing_support::random_case(seed));
    return all;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s path/to/tovi.so\n", argv[0]);
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    auto *qtovi = reinterpret_cast<testing_support::Routine *>(dlsym(module, "qtovi"));
    if (!qtovi) {
        std::fprintf(stderr, "%s has no qtovi\n", argv[1]);
        return 2;
    }
    int failures = 0;
    for (const Case &c : cases()) {
        const long at = testing_support::first_difference(testing_support::run(oracle::literal_qtovi, c),
                                                          testing_support::run(qtovi, c));
        if (at != -1) {
            std::fprintf(stderr, "%s: cell %ld differs from the oracle\n", c.describe().c_str(), at);
            ++failures;
        }
    }
    dlclose(module);
    return failures == 0 ? 0 : 1;
}
