// tovi --shepard end to end: the figures of tests/cases/shepard.csv, which
// every host's tests expect to the bit, the notes, and the options that do
// not go with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> fields(const std::string &line) { return split(line, ','); }

std::vector<std::string> lines(const std::string &text) { return split(text, '\n'); }

class ShepardTool : public ToolInFolder {
  protected:
    void SetUp() override { make_folder("tovi-shepard"); }


};

// A row of the shared table holds the file stem, metric, pair limit and seed in columns 0 to 3,
// the five figures in 4 to 8, and the counts of pairs, left-out pairs and Spearman pairs in 9 to
// 11.
TEST_F(ShepardTool, PrintsTheFiguresEveryHostShares) {
    const std::string cases = TOVI_CASES_DIR;
    const std::vector<std::string> table = lines(slurp(cases + "/shepard.csv"));
    // With only a heading the loop would not run and the test would pass without checking
    // anything.
    ASSERT_GT(table.size(), 1u);
    for (std::size_t r = 1; r < table.size(); ++r) {
        const std::vector<std::string> want = fields(table[r]);
        const std::string file = cases + "/" + want[0];
        ASSERT_EQ(run("--shepard --metric " + want[1] + " --max-pairs " + want[2] + " --seed " + want[3] + " '" +
                      file + ".x.csv' '" + file + ".y.csv'"), 0) << err_;
        const std::vector<std::string> out = lines(out_);
        ASSERT_EQ(out.size(), 2u) << out_;
        EXPECT_EQ(out[0],
                  "embedding,normalized_stress,scale_normalized_stress,scale,pearson_r,spearman_rho,pairs,left_out,"
                  "spearman_pairs,spearman_sampled");
        const std::vector<std::string> got = fields(out[1]);
        ASSERT_EQ(got.size(), 10u);
        EXPECT_EQ(got[0], want[0] + ".y.csv");
        // Both texts are parsed before comparing, so the spelling of a number may differ but not
        // its double. Printed columns 1 to 5 pair with table columns 4 to 8.
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(same_bits(std::strtod(got[1 + k].c_str(), nullptr),
                                  std::strtod(want[4 + k].c_str(), nullptr)))
                << table[r] << ": column " << k << " " << got[1 + k];
        EXPECT_EQ(got[6], want[9]);
        EXPECT_EQ(got[7], want[10]);
        EXPECT_EQ(got[8], want[11]);
        // Sampling is expected only when the limit is below the number of pairs: a limit of 10 for
        // 45 pairs gives yes, a limit of 45 gives no.
        const bool sampled = std::stoll(want[2]) < std::stoll(want[9]);
        EXPECT_EQ(got[9], sampled ? "yes" : "no");
        // The note must appear for sampled runs and be absent for the rest.
        EXPECT_EQ(err_.find("over a sample of") != std::string::npos, sampled) << err_;
    }
}

TEST_F(ShepardTool, RefusesWhatDoesNotGoWithIt) {
    const std::string files = std::string(" '") + TOVI_CASES_DIR + "/gaussian.x.csv' '" + TOVI_CASES_DIR +
                              "/gaussian.y.csv'";
    for (const char *args : {"--shepard --k 3", "--shepard --quality", "--shepard --summary", "--shepard --sample 4",
                             "--max-pairs 10", "--shepard --max-pairs -1", "--shepard --max-pairs 2000000000",
                             "--shepard --neighbours far"}) {
        EXPECT_EQ(run(args + files), 2) << args;
        // Nothing on standard output, so a script cannot take a refused run for a result.
        EXPECT_EQ(out_, "") << args;
        EXPECT_NE(err_, "") << args;
    }
}

}  // namespace
