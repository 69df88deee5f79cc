// The shared cross-host cases give the committed results. When a deliberate
// change alters them, `make cases` writes them anew from the oracle.
#include <gtest/gtest.h>

#include "support/cross_host_cases.h"
#include "tovi.h"

namespace {

TEST(CrossHostCases, ModuleGivesTheCommittedResults) {
    const auto cases = testing_support::load_cross_host_cases(TOVI_CASES_DIR);
    ASSERT_FALSE(cases.empty());
    for (const auto &c : cases) {
        const auto expected = testing_support::read_doubles(std::string(TOVI_CASES_DIR) + "/" + c.name + ".expected.bin");
        EXPECT_EQ(testing_support::first_difference(expected, testing_support::run(qtovi, c.call)), -1)
            << c.name << ": results changed; if that is intended, run `make cases`";
    }
}

}  // namespace
