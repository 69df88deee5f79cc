// The built module as a host sees it: loaded by path, exporting qtovi alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "reference/literal_qtovi.h"
#include "support/exported_names.h"
#include "support/random_case.h"

namespace {

TEST(Module, ExportsQtoviAndNothingElse) {
    // Comparing whole sets fails on an extra exported name as well as on a missing one.
    EXPECT_EQ(testing_support::exported_names(TOVI_MODULE_PATH), std::set<std::string>{"qtovi"});
}

TEST(Module, LoadedByPathMatchesTheOracle) {
    // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load and
    // not a later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
    // afterwards.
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
    // Unloading comes after the last call, since the pointer from dlsym is not valid beyond it.
    dlclose(module);
}

}  // namespace
