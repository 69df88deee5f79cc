// The module against the literal transcription, bit for bit, on seeded
// random and adversarial calls. A failure prints the seed to replay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "reference/literal_qtovi.h"
#include "support/random_case.h"
#include "tovi.h"

namespace {

std::uint64_t case_count() {
    const char *env = std::getenv("TOVI_ORACLE_CASES");
    return env ? std::strtoull(env, nullptr, 10) : 10000;
}

TEST(Oracle, RandomCallsMatchBitForBit) {
    const std::uint64_t first = 1;
    for (std::uint64_t seed = first; seed < first + case_count(); ++seed) {
        const testing_support::Case c = testing_support::random_case(seed);
        const auto expected = testing_support::run(oracle::literal_qtovi, c);
        const auto actual = testing_support::run(qtovi, c);
        const long at = testing_support::first_difference(expected, actual);
        ASSERT_EQ(at, -1) << "seed " << seed << ": " << c.describe() << ", first differing cell " << at;
    }
}

}  // namespace
