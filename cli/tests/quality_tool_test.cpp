// tovi --quality end to end: the per-item columns and the curves are the
// extension module's, to the bit, and the sizes it cannot serve are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sizes.h"
#include "tool_folder.h"
#include "tovi_ext.h"

namespace {

namespace fs = std::filesystem;

// Checks the tool's --quality output by calling the extension module with the same data and
// comparing every number read back from the text bit for bit. The fixture keeps 40 items in
// memory, column by column, and writes them as x.csv and y.csv, so the tool and the module start
// from the same doubles. direct() makes the module's call for all items; tests with other
// embeddings or a sample fill in a request of their own. Further tests cover ties, refused options
// and listed items, whose rows must equal those of the full call.
class QualityTool : public ToolInFolder {
  protected:
    void SetUp() override {
        make_folder("tovi-quality");
        // Coordinates on a coarse grid: ties in both representations.
        std::mt19937_64 g(3);
        // Five grid values give y only 25 possible points for 40 items, so some items must
        // coincide in it. Whole numbers and halves are exact in binary and short in decimal, so
        // writing them to a file and reading them back changes no bit.
        std::uniform_int_distribution<int> grid(0, 4);
        x_.resize(n_ * 3);
        y_.resize(n_ * 2);
        for (double &v : x_) v = grid(g);
        for (double &v : y_) v = grid(g) / 2.0;
        std::ofstream xs(dir_ / "x.csv"), ys(dir_ / "y.csv");
        for (int i = 0; i < n_; ++i) {
            xs << x_[i] << "," << x_[i + n_] << "," << x_[i + 2 * n_] << "\n";
            ys << y_[i] << "," << y_[i + n_] << "\n";
        }
    }


    // The module called directly with the tool's request.
    void direct(int max_k, const std::vector<int> &ks, std::vector<long long> &sums, std::vector<double> &per_item) {
        // The request has to match what the tool makes of its command line, here squared Euclidean
        // distances on both sides. It uses one thread while the tests give the tool several jobs,
        // so equal bits also show that the result does not depend on the number of threads.
        tovi_request q{};
        q.nitem = n_;
        q.x = {x_.data(), TOVI_COORDINATES, 3, TOVI_SQEUCLIDEAN};
        q.y = {y_.data(), TOVI_COORDINATES, 2, TOVI_SQEUCLIDEAN};
        // States that no coordinate is missing, which holds for x_ and y_; data with a missing
        // code needs 0 here, as in the test with several embeddings.
        q.complete = 1;
        q.threads = 1;
        sums.assign(TOVI_QUALITY_SUMS * static_cast<std::size_t>(max_k), 0);
        per_item.assign(static_cast<std::size_t>(n_) * TOVI_QUALITY_PER_ITEM * ks.size(), 0.0);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on with the zeros assigned above.
        ASSERT_EQ(tovi_quality(&q, max_k, ks.data(), static_cast<int>(ks.size()), sums.data(), per_item.data()),
                  TOVI_OK);
    }

    // The literals in the tests follow from this number: 38 is n_ - 2, the largest size taken, and
    // --k 39 and --sample 41 lie just outside their ranges. Changing it means changing them too.
    const int n_ = 40;
    std::vector<double> x_, y_;
};

TEST_F(QualityTool, PerItemColumnsAndCurvesAreTheModulesBits) {
    ASSERT_EQ(run("--quality --jobs 3 --k 3,20 --curves curves.csv x.csv y.csv"), 0) << err_;
    std::vector<long long> sums;
    std::vector<double> per_item, curves(TOVI_QUALITY_CURVES * 38);
    direct(38, {3, 20}, sums, per_item);
    const double auc = tovi_quality_curves(n_, 38, sums.data(), curves.data());

    const std::vector<std::string> lines = split(out_, '\n');
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n_ + 1));
    EXPECT_EQ(lines[0], "item,y.csv:trustworthiness:k=3,y.csv:trustworthiness:k=20,y.csv:continuity:k=3,"
                        "y.csv:continuity:k=20,y.csv:q_nx:k=3,y.csv:q_nx:k=20,y.csv:rank_error:k=3,"
                        "y.csv:rank_error:k=20,y.csv:tied:k=3,y.csv:tied:k=20");
    for (int j = 0; j < n_; ++j) {
        const std::vector<std::string> f = split(lines[j + 1], ',');
        ASSERT_EQ(f.size(), 11u);
        EXPECT_EQ(f[0], std::to_string(j + 1));
        // per_item has one column of n_ values per measure and size, with the sizes running
        // fastest, in the order of the header. Column c = 3 is continuity at k = 20, so item 5 (j
        // = 4) is found at 4 + 3 * 40 = 124.
        for (int c = 0; c < 10; ++c) EXPECT_TRUE(same_bits(number(f[c + 1]), per_item[j + c * n_])) << j << " " << c;
    }
    const std::vector<std::string> rows = split(slurp(dir_ / "curves.csv"), '\n');
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_EQ(rows[0], "K,y.csv:trustworthiness,y.csv:continuity,y.csv:q_nx,y.csv:r_nx,y.csv:lcmc,"
                       "y.csv:mrre_false,y.csv:mrre_lost");
    for (int k = 1; k <= 38; ++k) {
        const std::vector<std::string> f = split(rows[k], ',');
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0], std::to_string(k));
        // The curves lie one after another, 38 values each, with K = 1 at offset 0: continuity (m
        // = 1) at K = 3 is element 2 + 38 = 40.
        for (int m = 0; m < 7; ++m) EXPECT_TRUE(same_bits(number(f[m + 1]), curves[k - 1 + m * 38])) << k << " " << m;
    }

    ASSERT_EQ(run("--quality --summary --k 3,20 x.csv y.csv"), 0) << err_;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.3f", auc);
    EXPECT_NE(out_.find("AUC"), std::string::npos) << out_;
    EXPECT_NE(out_.find(expected), std::string::npos) << out_;
    std::snprintf(expected, sizeof expected, "%.3f", curves[2]);  // T(3)
    EXPECT_NE(out_.find(expected), std::string::npos) << out_;
    // The figures of the whole curves, each on its row.
    std::vector<double> scalars(TOVI_QUALITY_SCALARS);
    ASSERT_EQ(tovi_quality_scalars(n_, 38, sums.data(), scalars.data()), TOVI_OK);
    const char *const labels[] = {"mean R_NX", "K_max", "Q_local", "Q_global"};
    // labels has no entry for scalars[0], so the loop starts at 1 and looks up s - 1. K_max, at s
    // = 2, is a whole number and is printed without decimals.
    for (int s = 1; s < TOVI_QUALITY_SCALARS; ++s) {
        if (s == 2) std::snprintf(expected, sizeof expected, "%.0f", scalars[2]);
        else std::snprintf(expected, sizeof expected, "%.3f", scalars[s]);
        const std::size_t row = out_.find(labels[s - 1]);
        ASSERT_NE(row, std::string::npos) << out_;
        const std::string line = out_.substr(row, out_.find('\n', row) - row);
        // The search stays within the label's own row, so the same figure elsewhere in the summary
        // cannot satisfy it. The leading space keeps it from matching the tail of a longer number.
        EXPECT_NE(line.find(std::string(" ") + expected), std::string::npos) << line;
    }
}

// Several embeddings, one of them with a missing value (which calls for the
// missing-value mode, so a call of its own): each embedding's columns are
// those of its own call of the module.
TEST_F(QualityTool, SeveralEmbeddingsAreEachTheirOwnCallsBits) {
    std::vector<double> y2(n_ * 2), y3 = y_;
    for (int i = 0; i < 2 * n_; ++i) y2[i] = (i * 7 % 11) / 4.0;
    // Index 5 is below n_, so this is the first coordinate of the sixth item. Its second
    // coordinate stays present, since the reader refuses an item with none.
    y3[5] = TOVI_MISSING_CODE;
    std::ofstream a(dir_ / "y2.csv"), b(dir_ / "y3.csv");
    for (int i = 0; i < n_; ++i) {
        a << y2[i] << "," << y2[i + n_] << "\n";
        b << (i == 5 ? std::string("NA") : std::to_string(y3[i])) << "," << y3[i + n_] << "\n";
    }
    // Both streams are still in scope when the tool runs, so they are closed here; otherwise the
    // last rows could still sit in their buffers.
    a.close();
    b.close();
    ASSERT_EQ(run("--quality --quiet --jobs 2 --k 3 x.csv y.csv y2.csv y3.csv"), 0) << err_;
    const std::vector<std::string> lines = split(out_, '\n');
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n_ + 1));
    const std::vector<const std::vector<double> *> ys = {&y_, &y2, &y3};
    for (std::size_t e = 0; e < ys.size(); ++e) {
        tovi_request q{};
        q.nitem = n_;
        q.x = {x_.data(), TOVI_COORDINATES, 3, TOVI_SQEUCLIDEAN};
        q.y = {ys[e]->data(), TOVI_COORDINATES, 2, TOVI_SQEUCLIDEAN};
        // Only y3, the third embedding, has a missing value, so only its call is made as
        // incomplete.
        q.complete = e == 2 ? 0 : 1;
        q.threads = 1;
        const int k = 3;
        std::vector<long long> sums(TOVI_QUALITY_SUMS * static_cast<std::size_t>(n_ - 2), 0);
        std::vector<double> per_item(static_cast<std::size_t>(n_) * TOVI_QUALITY_PER_ITEM);
        ASSERT_EQ(tovi_quality(&q, n_ - 2, &k, 1, sums.data(), per_item.data()), TOVI_OK);
        for (int j = 0; j < n_; ++j) {
            const std::vector<std::string> f = split(lines[j + 1], ',');
            // After the item number comes one block of columns per embedding, in the order of the
            // command line. With five measures and one size, the blocks start at columns 1, 6 and
            // 11.
            ASSERT_EQ(f.size(), 1u + 3 * TOVI_QUALITY_PER_ITEM);
            for (int c = 0; c < TOVI_QUALITY_PER_ITEM; ++c)
                EXPECT_TRUE(same_bits(number(f[1 + e * TOVI_QUALITY_PER_ITEM + c]), per_item[j + c * n_]))
                    << "embedding " << e << ", item " << j << ", measure " << c;
        }
    }
}

// Items whose k-th and (k+1)-th neighbours tie are counted in a warning
// per size, and flagged in the tie column; --quiet keeps the warning back.
TEST_F(QualityTool, TiesAtANeighbourhoodsEdgeAreCountedAndSaid) {
    // Five points on a line at 0, 1, 2, 3, 5: the items at 1 and 2 have
    // two nearest at the same distance (k = 1), the one at 3 its second and
    // third (k = 2).
    std::ofstream(dir_ / "line.csv") << "0,0\n1,0\n2,0\n3,0\n5,0\n";
    ASSERT_EQ(run("--quality --k 1,2 line.csv line.csv"), 0) << err_;
    EXPECT_NE(err_.find("line.csv: 2 items have tied neighbours at k = 1: their values depend on the order of the rows"),
              std::string::npos) << err_;
    EXPECT_NE(err_.find("line.csv: 1 item has tied neighbours at k = 2: its values depend on the order of the rows"),
              std::string::npos) << err_;
    const std::vector<std::string> lines = split(out_, '\n');
    ASSERT_EQ(lines.size(), 6u);
    // One row per point, with the flags for k = 1 and k = 2. The point at 1 has its neighbours at
    // distances 1, 1, 2 and 4: the first and second tie, the second and third do not, which gives
    // 1 and 0.
    const char *const tied[][2] = {{"0", "0"}, {"1", "0"}, {"1", "0"}, {"0", "1"}, {"0", "0"}};
    for (int j = 0; j < 5; ++j) {
        const std::vector<std::string> f = split(lines[j + 1], ',');
        ASSERT_EQ(f.size(), 11u);
        // The tie flag is the last of five measures, each with two sizes, so its columns are 1 + 4
        // * 2 = 9 and 10.
        EXPECT_EQ(f[9], tied[j][0]) << j;
        EXPECT_EQ(f[10], tied[j][1]) << j;
    }
    ASSERT_EQ(run("--quality --quiet --k 1 line.csv line.csv"), 0) << err_;
    EXPECT_EQ(err_.find("tied"), std::string::npos) << err_;
}

TEST_F(QualityTool, ShortCurvesHaveNoAreaAndSizesOutsideAreRefused) {
    ASSERT_EQ(run("--quality --summary --max-k 5 --k 3 x.csv y.csv"), 0) << err_;
    EXPECT_NE(out_.find("NA (--max-k)"), std::string::npos) << out_;
    struct Case {
        const char *args, *says;
    };
    // This test writes neither some.txt nor l.csv: the messages expected are about the combination
    // of options, so that has to be refused before a file that cannot be read is reported.
    const Case cases[] = {
        {"--quality --k 39 x.csv y.csv", "take 1 to 38"},
        {"--quality --fractions 0.99 x.csv y.csv", "take 1 to 38"},
        {"--quality --max-k 39 x.csv y.csv", "--max-k 39 is out of range"},
        {"--quality --max-k two x.csv y.csv", "--max-k needs a whole number"},
        {"--max-k 5 x.csv y.csv", "go with --quality"},
        {"--curves c.csv x.csv y.csv", "go with --quality"},
        {"--quality --neighbours far x.csv y.csv", "near neighbours only"},
        {"--quality --items some.txt --curves c.csv x.csv y.csv", "--curves shows the curves, which are sums over every item"},
        {"--quality --items some.txt --max-k 5 x.csv y.csv", "--max-k shows the curves"},
        {"--quality --items some.txt --summary x.csv y.csv", "with --items, --quality writes the listed"},
        {"--quality --sample 1 --curves c.csv x.csv y.csv", "--sample: a sample of 1 items is too small: the standard errors need at least 2"},
        {"--quality --sample 41 --summary x.csv y.csv", "--sample: a sample of 41 items is more than the 40 items"},
        {"--quality --sample 5 --labels l.csv --curves c.csv x.csv y.csv", "--labels does not go with curves estimated from --sample"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.args), 2) << c.args;
        EXPECT_NE(err_.find(c.says), std::string::npos) << c.args << ": " << err_;
        EXPECT_TRUE(out_.empty()) << c.args;
    }
    // Several refused runs named c.csv for their curves; none of them may have created it.
    EXPECT_FALSE(fs::exists(dir_ / "c.csv"));
}

// A subset's rows are those of the full call: listed in any order, or drawn
// by --sample, on several threads, with sizes whose largest is small (the
// subset's sums stop there) and with one near n / 2.
TEST_F(QualityTool, ListedItemsGetTheRowsOfTheFullCall) {
    // The unnamed stream is destroyed at the end of the statement, which completes the file before
    // the tool reads it. The empty line and the blanks around 17 must be skipped, leaving four
    // items in the order 40, 1, 17, 3.
    std::ofstream(dir_ / "some.txt") << "40\n1\n\n  17 \n3\n";
    std::ofstream(dir_ / "all.txt") << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    struct Case {
        std::string args;
        std::vector<int> ks;
        std::size_t rows;
        std::vector<int> order;  // 1-based, where the file fixes it
    };
    const Case cases[] = {
        {"--items some.txt --k 3", {3}, 4, {40, 1, 17, 3}},
        {"--items some.txt --jobs 3 --k 2,19,20", {2, 19, 20}, 4, {40, 1, 17, 3}},
        {"--sample 7 --seed 5 --jobs 2 --k 4", {4}, 7, {}},
        {"--items all.txt --k 38", {38}, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        std::vector<long long> sums;
        std::vector<double> per_item;
        direct(38, c.ks, sums, per_item);
        ASSERT_EQ(run("--quality " + c.args + " x.csv y.csv"), 0) << c.args << ": " << err_;
        const std::vector<std::string> lines = split(out_, '\n');
        const std::size_t nk = c.ks.size();
        ASSERT_EQ(lines.size(), c.rows + 1) << c.args;
        EXPECT_EQ(split(lines[0], ',').size(), 1 + TOVI_QUALITY_PER_ITEM * nk) << c.args;
        std::vector<int> seen;
        for (std::size_t r = 1; r < lines.size(); ++r) {
            const std::vector<std::string> f = split(lines[r], ',');
            ASSERT_EQ(f.size(), 1 + TOVI_QUALITY_PER_ITEM * nk) << c.args;
            // The first column gives the item's number from 1, whatever row it stands in, so the
            // expected values are looked up by item and not by r.
            const int j = std::stoi(f[0]) - 1;
            seen.push_back(j + 1);
            for (std::size_t col = 0; col < TOVI_QUALITY_PER_ITEM * nk; ++col)
                EXPECT_TRUE(same_bits(number(f[col + 1]), per_item[j + col * n_])) << c.args << " item " << j + 1;
        }
        if (!c.order.empty()) {
            EXPECT_EQ(seen, c.order) << c.args;
        }
    }
}

// --sample with --curves: the curves and their standard errors are the
// module's estimates from the items of the module's draw, to the bit, and
// the per-item rows those items' rows; a sample of every item gives the
// curves of the call for every item and standard errors 0.
TEST_F(QualityTool, SampledCurvesAreTheModulesEstimates) {
    const int max_k = n_ - 2;
    // 12 is a true sample; 40 is every item, where the estimates can be held against the exact
    // curves.
    for (int m : {12, 40}) {
        std::vector<int> items(static_cast<std::size_t>(m));
        // The seed 4 must equal --seed in the command below, or the tool would draw other items.
        ASSERT_EQ(tovi_sample_items(n_, m, 4, items.data()), TOVI_OK);
        tovi_request q{};
        q.nitem = n_;
        q.x = {x_.data(), TOVI_COORDINATES, 3, TOVI_SQEUCLIDEAN};
        q.y = {y_.data(), TOVI_COORDINATES, 2, TOVI_SQEUCLIDEAN};
        q.complete = 1;
        q.threads = 1;
        // The request only points at the vector, so items has to stay alive and unresized until
        // the call is done. Its entries count from 0, while the tool prints them from 1.
        q.items = items.data();
        q.nlisted = m;
        const int k = 3;
        std::vector<double> per_item(static_cast<std::size_t>(m) * TOVI_QUALITY_PER_ITEM),
            curves(TOVI_QUALITY_CURVES * max_k), se(curves.size()), scalars(TOVI_QUALITY_SCALARS),
            scalars_se(TOVI_QUALITY_SCALARS);
        ASSERT_EQ(tovi_quality_sample(&q, max_k, &k, 1, nullptr, per_item.data(), curves.data(), se.data(),
                                      scalars.data(), scalars_se.data()),
                  TOVI_OK);
        const std::string args = "--quality --quiet --sample " + std::to_string(m) +
                                 " --seed 4 --k 3 --jobs 3 --curves c.csv x.csv y.csv";
        ASSERT_EQ(run(args), 0) << err_;
        std::ifstream in(dir_ / "c.csv");
        std::string line;
        std::getline(in, line);
        const std::vector<std::string> header = split(line, ',');
        // K, then seven curves, then their seven standard errors in the same order, so the errors
        // start at column 8.
        ASSERT_EQ(header.size(), 1u + 2 * TOVI_QUALITY_CURVES);
        EXPECT_EQ(header[1 + TOVI_QUALITY_CURVES], "y.csv:trustworthiness_se");
        for (int kk = 1; kk <= max_k; ++kk) {
            ASSERT_TRUE(std::getline(in, line));
            const std::vector<std::string> f = split(line, ',');
            for (int c = 0; c < TOVI_QUALITY_CURVES; ++c) {
                EXPECT_TRUE(same_bits(number(f[1 + c]), curves[(kk - 1) + c * max_k])) << m << " K " << kk;
                EXPECT_TRUE(same_bits(number(f[1 + TOVI_QUALITY_CURVES + c]), se[(kk - 1) + c * max_k]));
                if (m == n_) {
                    EXPECT_EQ(number(f[1 + TOVI_QUALITY_CURVES + c]), 0.0);
                }
            }
        }
        const std::vector<std::string> rows = split(out_, '\n');
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(m) + 1);
        for (int r = 0; r < m; ++r) {
            const std::vector<std::string> f = split(rows[static_cast<std::size_t>(r) + 1], ',');
            EXPECT_EQ(std::stoi(f[0]), items[static_cast<std::size_t>(r)] + 1);
            // per_item has only the m sampled rows here, so its columns are m apart, not n_, and r
            // is the position in the draw.
            for (int c = 0; c < TOVI_QUALITY_PER_ITEM; ++c)
                EXPECT_TRUE(same_bits(number(f[1 + c]), per_item[r + c * m]));
        }
        if (m == n_) {
            std::vector<long long> sums;
            std::vector<double> whole_items;
            direct(max_k, {3}, sums, whole_items);
            std::vector<double> exact(curves.size());
            tovi_quality_curves(n_, max_k, sums.data(), exact.data());
            for (std::size_t c = 0; c < exact.size(); ++c) EXPECT_TRUE(same_bits(curves[c], exact[c])) << c;
        }
    }
    // --summary says where the figures come from, and their errors.
    ASSERT_EQ(run("--quality --quiet --sample 12 --seed 4 --summary x.csv y.csv"), 0) << err_;
    EXPECT_NE(out_.find("estimated from a sample of 12 items (--seed 4)"), std::string::npos) << out_;
    EXPECT_NE(out_.find("standard errors"), std::string::npos) << out_;
}

}  // namespace
