/*
 * Checks that a requested size reaches the module as a fraction selecting the intended number of
 * neighbours. The tests repeat the module's truncation on the fractions that come back and compare
 * counts, because the fraction alone doesn't show whether rounding lost a neighbour. Labels and
 * refusals are compared as text, so a change of wording in the messages must be matched here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "error.h"
#include "sizes.h"

namespace tovi_cli {
namespace {

// What the module keeps of n * f.
long long truncated(long long n, double f) { return static_cast<std::int64_t>(static_cast<double>(n) * f); }

// Goes through about 50 million pairs; ASSERT stops at the first bad one instead of reporting
// each.
TEST(CountToFraction, GivesExactlyKForEveryKUpToTenThousandItems) {
    long long stepped = 0;
    for (long long n = 1; n <= 10000; ++n) {
        for (long long k = 1; k <= n; ++k) {
            const double f = count_to_fraction(k, n);
            ASSERT_EQ(truncated(n, f), k) << "k=" << k << " n=" << n;
            // The rule starts at k / n and only steps up: the same double in
            // every host.
            const double start = static_cast<double>(k) / static_cast<double>(n);
            // When f was stepped up, the double just below it must still fall short of k, which
            // proves that f is the smallest that works.
            if (f != start) {
                ++stepped;
                ASSERT_LT(static_cast<double>(n) * std::nextafter(f, 0.0), static_cast<double>(k)) << k << "/" << n;
                ASSERT_GT(f, start);
            }
        }
    }
    // k / n alone falls short for some pairs, so the stepping is exercised.
    EXPECT_GT(stepped, 0);
}

TEST(CountToFraction, KnownShortfall) {
    // 100 * (29 / 100) is 28.999999999999996 in double.
    EXPECT_LT(100 * (29.0 / 100), 29.0);
    EXPECT_EQ(truncated(100, count_to_fraction(29, 100)), 29);
    // A single step up from 29 / 100 is enough; unstepped, the product would truncate to 28.
    EXPECT_EQ(count_to_fraction(29, 100), std::nextafter(29.0 / 100, 1.0));
}

// 0.1 + 0.2 needs all 17 digits to read back as the same double, while 0.05 must not grow any.
TEST(Labels, ShortestRoundTripOfTheFractionAsGiven) {
    const struct {
        SizeRequest request;
        const char *label;
    } cases[] = {
        {{true, 10, 0}, "k=10"},
        {{false, 0, 0.05}, "f=0.05"},
        {{false, 0, 0.1 + 0.2}, "f=0.30000000000000004"},
        {{false, 0, 1e-7}, "f=1e-07"},
        {{false, 0, 0.5}, "f=0.5"},
    };
    for (const auto &c : cases) EXPECT_EQ(label(c.request), c.label);
}

TEST(ResolveSizes, DefaultAndBounds) {
    const auto d = resolve_sizes({}, 1000);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].label, "k=10");
    EXPECT_EQ(truncated(1000, d[0].fraction), 10);
    // Seven items leave six others, so the default of 10 drops to 6.
    const auto small = resolve_sizes({}, 7);
    EXPECT_EQ(small[0].label, "k=6");
    EXPECT_EQ(truncated(7, small[0].fraction), 6);

    // These take 48, 1 and 49 neighbours (50 * 0.999 = 49.95), so no two collide and 49 is the
    // upper limit.
    const auto ok = resolve_sizes({{true, 48, 0}, {false, 0, 0.02}, {false, 0, 0.999}}, 50);
    ASSERT_EQ(ok.size(), 3u);
    EXPECT_EQ(truncated(50, ok[0].fraction), 48);
    EXPECT_EQ(ok[1].fraction, 0.02);  // a fraction is passed as given
    EXPECT_EQ(ok[2].label, "f=0.999");

    // 50 * 0.019 = 0.95 truncates to 0, and 50 * 0.11 = 5.5 to 5, the same as k=5. 1e300 is far
    // beyond any integer type.
    const struct {
        std::vector<SizeRequest> requests;
        long long n;
        const char *fragment;
    } refused[] = {
        {{{true, 50, 0}}, 50, "--k 50 is more than the 49 neighbours"},
        {{{true, 0, 0}}, 50, "--k 0 gives no neighbours"},
        {{{false, 0, 0.019}}, 50, "--fractions 0.019 gives no neighbours for 50 items"},
        {{{false, 0, 1.0}}, 50, "--fractions 1 asks for more than the 49 neighbours"},
        {{{false, 0, 1e300}}, 50, "asks for more"},
        {{}, 1, "at least 2 items"},
        {{}, 268435456, "at most 268435455 (2^28 - 1) can be ranked"},
        {{{true, 5, 0}, {true, 5, 0}}, 50, "sizes k=5 and k=5 both take 5 neighbours of 50 items"},
        // A count and a fraction that take the same neighbours are the same size.
        {{{true, 5, 0}, {false, 0, 0.11}}, 50, "sizes k=5 and f=0.11 both take 5 neighbours"},
    };
    for (const auto &c : refused) {
        try {
            resolve_sizes(c.requests, c.n);
            // Reached only when nothing was thrown; it records the failure and the loop goes on to
            // the next case.
            ADD_FAILURE() << "accepted: " << c.fragment;
        } catch (const Refusal &r) {
            EXPECT_NE(std::string(r.what()).find(c.fragment), std::string::npos) << r.what();
        }
    }
}

}  // namespace
}  // namespace tovi_cli
