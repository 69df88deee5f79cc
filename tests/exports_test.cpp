// The built module as a host sees it: loaded by path, exporting qtovi alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "reference/literal_qtovi.h"
#include "support/random_case.h"

namespace {

TEST(Module, ExportsQtoviAndNothingElse) {
    const std::string command = std::string("nm -D --defined-only '") + TOVI_MODULE_PATH + "'";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(names, std::set<std::string>{"qtovi"});
}

TEST(Module, LoadedByPathMatchesTheOracle) {
    void *module = dlopen(TOVI_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto *qtovi = reinterpret_cast<testing_support::Routine *>(dlsym(module, "qtovi"));
    ASSERT_NE(qtovi, nullptr);
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        const auto c = testing_support::random_case(seed);
        EXPECT_EQ(testing_support::first_difference(testing_support::run(oracle::literal_qtovi, c),
                                                    testing_support::run(qtovi, c)),
                  -1)
            << "seed " << seed;
    }
    dlclose(module);
}

}  // namespace
