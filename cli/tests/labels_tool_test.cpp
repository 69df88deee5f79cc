// tovi --quality --labels end to end: the neighbourhood hit of the case that
// every host reads (tests/cases/grid_ties.*), the labels by position or by
// name, and the files and labels the tool refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool with --quality --labels in a scratch folder and checks the neighbourhood hit it
// writes, as curves and per item, against a reference table. The fixture copies a case of 24
// items, 3 of them without a label, and writes the same items again with names. The tests then
// give the same labels by position, by name and under a heading, and expect identical output. Each
// run replaces the output text, so whatever is compared later is copied first.
std::vector<std::string> lines_of(const std::string &text) { return split(text, '\n'); }

class LabelsTool : public ToolInFolder {
  protected:
    void SetUp() override {
        make_folder("tovi-labels");
        const fs::path cases = TOVI_CASES_DIR;
        for (const char *f : {"grid_ties.x.csv", "grid_ties.y.csv", "grid_ties.labels.csv"})
            fs::copy_file(cases / f, dir_ / f);
        labels_ = lines_of(slurp(cases / "grid_ties.labels.csv"));
        // The same items with names, and their labels as name,label lines.
        const auto xs = lines_of(slurp(cases / "grid_ties.x.csv")), ys = lines_of(slurp(cases / "grid_ties.y.csv"));
        // Both streams are local, so they are flushed and closed when SetUp returns, before a test
        // runs the tool on the files. Names count from item0, so the number in a name is also the
        // index into labels_.
        std::ofstream xn(dir_ / "xn.csv"), yn(dir_ / "yn.csv");
        for (std::size_t i = 0; i < xs.size(); ++i) {
            xn << "item" << i << "," << xs[i] << "\n";
            yn << "item" << i << "," << ys[i] << "\n";
        }
    }



    std::vector<std::string> labels_;
};

TEST_F(LabelsTool, TheCaseOfEveryHostGivesTheReferencesCurves) {
    ASSERT_EQ(run("--quality --metric sqeuclidean --k 5 --labels grid_ties.labels.csv --curves curves.csv "
                  "grid_ties.x.csv grid_ties.y.csv"),
              0)
        << err_;
    EXPECT_NE(err_.find("3 of 24 items have no label"), std::string::npos) << err_;
    const auto hits = lines_of(slurp(fs::path(TOVI_CASES_DIR) / "grid_ties.hits.csv"));
    const auto curves = lines_of(slurp(dir_ / "curves.csv"));
    ASSERT_EQ(curves.size(), hits.size());
    // The two curves follow the others, the per-item columns likewise.
    const auto head = split(curves[0], ',');
    ASSERT_GE(head.size(), 3u);
    // The hit and its reference are the last two columns, so they are found from the end; the size
    // check above keeps the subtraction from wrapping.
    const std::size_t hit = head.size() - 2;
    EXPECT_EQ(head[hit], "grid_ties.y.csv:neighbourhood_hit");
    EXPECT_EQ(head[hit + 1], "grid_ties.y.csv:neighbourhood_hit_reference");
    for (std::size_t k = 1; k < hits.size(); ++k) {
        const auto want = split(hits[k], ','), got = split(curves[k], ',');
        ASSERT_EQ(got.size(), head.size());
        // The reference table holds K and then two totals over the labelled items. Dividing by 21
        // (24 items less the 3 without a label) times K makes a mean share of a total: at K = 5
        // the divisor is 105. The doubles are compared exactly, so the tool's value has to round
        // as this one division does.
        const double labelled_k = 21.0 * number(want[0]);
        EXPECT_EQ(number(got[hit]), number(want[1]) / labelled_k) << k;
        EXPECT_EQ(number(got[hit + 1]), number(want[2]) / labelled_k) << k;
    }
    // Per item: NA for the items without a label.
    const auto rows = lines_of(out_);
    ASSERT_EQ(rows.size(), labels_.size() + 1);
    const auto columns = split(rows[0], ',');
    const std::size_t item_hit = columns.size() - 2;
    EXPECT_EQ(columns[item_hit], "grid_ties.y.csv:neighbourhood_hit:k=5");
    EXPECT_EQ(columns[item_hit + 1], "grid_ties.y.csv:neighbourhood_hit_reference:k=5");
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const auto cells = split(rows[i + 1], ',');
        ASSERT_EQ(cells.size(), columns.size());
        // Comparing two truth values checks both directions: an item without a label must show NA,
        // and a labelled one must not.
        EXPECT_EQ(cells[item_hit] == "NA", labels_[i] == "NA") << i;
        EXPECT_EQ(cells[item_hit + 1] == "NA", labels_[i] == "NA") << i;
    }
    ASSERT_EQ(run("--quiet --quality --metric sqeuclidean --labels grid_ties.labels.csv grid_ties.x.csv "
                  "grid_ties.y.csv"),
              0);
    EXPECT_EQ(err_, "");
}

TEST_F(LabelsTool, LabelsByNameInAnyOrderOrWithAHeaderAreTheSame) {
    ASSERT_EQ(run("--quiet --quality --metric sqeuclidean --k 3,7 --labels grid_ties.labels.csv xn.csv yn.csv"), 0)
        << err_;
    const std::string by_position = out_;
    std::string named = "item,cell type\n";
    // The test comes before the decrement, so the body sees 23 down to 0 and stops before a
    // wrapped index is used. Labels are quoted and a missing one is an empty field instead of NA,
    // so both spellings have to read alike.
    for (std::size_t i = labels_.size(); i-- > 0;)
        named += "item" + std::to_string(i) + "," + (labels_[i] == "NA" ? std::string("") : "\"" + labels_[i] + "\"") + "\n";
    write("named.csv", "# labels, the last item first\n" + named);
    ASSERT_EQ(run("--quiet --quality --metric sqeuclidean --k 3,7 --labels named.csv xn.csv yn.csv"), 0) << err_;
    EXPECT_EQ(out_, by_position);
    std::string headed = "cell type\n";
    for (const std::string &l : labels_) headed += l + "\n";
    write("headed.csv", headed);
    ASSERT_EQ(run("--quiet --quality --metric sqeuclidean --k 3,7 --labels headed.csv xn.csv yn.csv"), 0) << err_;
    EXPECT_EQ(out_, by_position);
    ASSERT_EQ(run("--quality --summary --metric sqeuclidean --k 3 --labels named.csv xn.csv yn.csv"), 0) << err_;
    EXPECT_NE(out_.find("neighbourhood hit (21 of 24 items labelled)"), std::string::npos) << out_;
}

TEST_F(LabelsTool, RefusesLabelsItCannotPair) {
    std::string all_missing, too_few, three_fields, unknown = "nobody,a\n", twice = "item0,a\nitem0,b\n";
    for (std::size_t i = 0; i < 24; ++i) all_missing += "NA\n";
    for (std::size_t i = 0; i < 20; ++i) too_few += "a\n";
    for (std::size_t i = 0; i < 24; ++i) three_fields += "item" + std::to_string(i) + ",a,b\n";
    for (std::size_t i = 1; i < 24; ++i) unknown += "item" + std::to_string(i) + ",a\n";
    for (std::size_t i = 2; i < 24; ++i) twice += "item" + std::to_string(i) + ",a\n";
    write("none.csv", all_missing);
    write("few.csv", too_few);
    write("three.csv", three_fields);
    write("unknown.csv", unknown);
    write("twice.csv", twice);
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"--quality --labels none.csv xn.csv yn.csv", "labels no item"},
        {"--quality --labels few.csv xn.csv yn.csv", "has 20 lines of labels for the 24 items"},
        {"--quality --labels three.csv xn.csv yn.csv", "3 fields; --labels takes one per line"},
        {"--quality --labels unknown.csv xn.csv yn.csv", "unknown.csv:1: the item 'nobody' is not in xn.csv"},
        {"--quality --labels twice.csv xn.csv yn.csv", "twice.csv:2: the item 'item0' is given again"},
        {"--quality --labels twice.csv grid_ties.x.csv grid_ties.y.csv", "has no names column"},
        {"--quality --labels missing.csv xn.csv yn.csv", "--labels: cannot read missing.csv"},
        {"--labels grid_ties.labels.csv xn.csv yn.csv", "--labels goes with --quality"},
        {"--quality --labels grid_ties.labels.csv -o grid_ties.labels.csv xn.csv yn.csv", "is an input file"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.args;
        EXPECT_NE(err_.find(c.message), std::string::npos) << c.args << "\n" << err_;
        EXPECT_EQ(out_, "") << c.args;
    }
}

}  // namespace
