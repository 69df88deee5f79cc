// tovi --report end to end: the data read back from the page written for
// the shared fixture (tests/cases/report) is, to the bit, what the
// extension module's entries give for the same files; the template's
// placeholders are filled; and the runs it refuses write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "class_labels.h"
#include "precomputed.h"
#include "table_reader.h"
#include "tool_folder.h"
#include "tovi_ext.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<unsigned char> from_base64(const std::string &text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    unsigned bits = 0;
    int have = 0;
    for (char c : text) {
        // Padding ends the text; the two or four bits still held then are filler and are dropped.
        if (c == '=') break;
        const std::size_t d = digits.find(c);
        EXPECT_NE(d, std::string::npos) << "not base64: " << c;
        // Bits already written out are not masked off: they move up and leave the unsigned value
        // at the top, and the cast to unsigned char drops whatever stands above the eight wanted.
        bits = (bits << 6) | static_cast<unsigned>(d);
        have += 6;
        if (have >= 8) {
            have -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> have));
        }
    }
    return bytes;
}

// The doubles of {"f64": ...}, little-endian bytes.
std::vector<double> f64(const json &v) {
    // at() throws when the member is absent, so an array written under another type's key fails
    // the test instead of reading as empty.
    const std::vector<unsigned char> b = from_base64(v.at("f64").get<std::string>());
    EXPECT_EQ(b.size() % 8, 0u);
    std::vector<double> out(b.size() / 8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint64_t u = 0;
        // Putting the number together from its highest byte down gives the same value whatever the
        // byte order of the machine that runs the test.
        for (int k = 7; k >= 0; --k) u = (u << 8) | b[i * 8 + static_cast<std::size_t>(k)];
        // Copying the pattern rather than converting the integer keeps the sign of zero and the
        // last bit, which the comparisons below depend on.
        std::memcpy(&out[i], &u, 8);
    }
    return out;
}

// Decoded as in f64 but four bytes at a time, and widened to long long so that the result compares
// directly with the module's counts and with widened neighbour lists.
std::vector<long long> i32(const json &v) {
    const std::vector<unsigned char> b = from_base64(v.at("i32").get<std::string>());
    EXPECT_EQ(b.size() % 4, 0u);
    std::vector<long long> out(b.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t u = 0;
        for (int k = 3; k >= 0; --k) u = (u << 8) | b[i * 4 + static_cast<std::size_t>(k)];
        // The cast by way of int32_t restores the sign before widening: FF FF FF FF becomes -1,
        // not 4294967295.
        out[i] = static_cast<std::int32_t>(u);
    }
    return out;
}

// A figure of the data: null for NaN.
double figure(const json &v) { return v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>(); }

void expect_same_bits(const std::vector<double> &got, const std::vector<double> &want, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(same_bits(got[i], want[i]) || (std::isnan(got[i]) && std::isnan(want[i])))
            << what << "[" << i << "]: " << got[i] << " vs " << want[i];
}

// For single figures stored as plain JSON numbers, which have no NaN: a null on the page matches a
// NaN from the module. The number's text must therefore carry enough digits to read back to the
// same double.
void expect_same_figure(const json &got, double want, const std::string &what) {
    const double g = figure(got);
    EXPECT_TRUE(same_bits(g, want) || (std::isnan(g) && std::isnan(want))) << what << ": " << g << " vs " << want;
}

// Each test works on copies of the shared files, so a run that overwrote an input would not harm
// the originals. Command lines name the files relative to the folder; path() gives the full name
// for calls made directly from the test.
class ReportTool : public ToolInFolder {
  protected:
    void SetUp() override {
        make_folder("tovi-report");
        for (const char *f : {"reference.csv", "flat.csv", "line.csv", "labels.csv"})
            fs::copy_file(fs::path(TOVI_CASES_DIR) / "report" / f, dir_ / f);
        // The tests look for this exact text, both inside the page and in the file after refused
        // runs, so it has to change together with those checks.
        write("plotly.js", "/* a stand-in for plotly.js */ var Plotly = {};");
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // The data of a page the tool wrote.
    json page_data(const std::string &name) {
        // The data ends at the first closing tag after the opening one, which is also where a
        // browser would end it. A value with an unescaped closing tag would cut the JSON short and
        // make the parse throw.
        const std::string page = slurp(dir_ / name);
        const std::string open = "<script type=\"application/json\" id=\"tovi-data\">";
        const std::size_t start = page.find(open);
        EXPECT_NE(start, std::string::npos);
        const std::size_t from = start + open.size(), end = page.find("</script>", from);
        EXPECT_NE(end, std::string::npos);
        return json::parse(page.substr(from, end - from));
    }
};

TEST_F(ReportTool, ThePagesDataIsTheModulesResultsToTheBit) {
    // The size 5 given here has to agree with k below, and the order of the embeddings with the
    // vector of tables, since the page's entries are compared by position.
    ASSERT_EQ(run("--quiet --report page.html --k 5 --labels labels.csv --plotly-js plotly.js -j 3 reference.csv "
                  "flat.csv line.csv"),
              0)
        << err_;
    const std::string page = slurp(dir_ / "page.html");
    EXPECT_EQ(page.find("<!-- TOVI_"), std::string::npos) << "a placeholder left";
    EXPECT_NE(page.find("<script>/* a stand-in for plotly.js */"), std::string::npos);
    const json data = page_data("page.html");

    // The same files read as the tool reads them, and the module called directly.
    using namespace tovi_cli;
    // Default read options, as the command line gives none that change how a table is read.
    const Table x = read_table(path("reference.csv"), {}), flat = read_table(path("flat.csv"), {}),
                line = read_table(path("line.csv"), {});
    const ClassLabels classes = read_class_labels(path("labels.csv"), x, "reference.csv");
    // The curves hold one value for each size K from 1 to n - 2, so the value for K stands at
    // index K - 1 of its column.
    const int n = static_cast<int>(x.rows), k = 5, max_k = n - 2;
    const std::size_t rows = static_cast<std::size_t>(n), mk = static_cast<std::size_t>(max_k);
    EXPECT_EQ(data.at("format"), 1);
    EXPECT_EQ(data.at("parameters").at("k"), k);
    EXPECT_EQ(data.at("parameters").at("nitem"), n);
    EXPECT_EQ(data.at("parameters").at("host"), "cli");
    EXPECT_EQ(data.at("parameters").at("threads"), 3);
    EXPECT_EQ(data.at("items").at("names").size(), rows);
    EXPECT_EQ(data.at("items").at("names")[7], "item07");
    EXPECT_TRUE(data.at("items").at("labels")[3].is_null()) << "item03 has no label";
    EXPECT_EQ(data.at("items").at("labels")[0], "c");

    // One column of mk values for each curve, laid end to end; the embeddings' curves below have
    // the same layout, so the same column numbers serve for both.
    std::vector<double> chance(TOVI_QUALITY_CURVES * mk);
    tovi_quality_random(n, max_k, chance.data());
    // Copies column m of a column-major array whose columns have len values: with len 10 and m 3,
    // the entries 30 to 39.
    auto column = [](const std::vector<double> &v, std::size_t len, int m) {
        return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(len * static_cast<std::size_t>(m)),
                                   v.begin() + static_cast<std::ptrdiff_t>(len * static_cast<std::size_t>(m + 1)));
    };
    expect_same_bits(f64(data.at("random").at("R_NX")), column(chance, mk, 3), "random R_NX");
    expect_same_bits(f64(data.at("random").at("T")), column(chance, mk, 0), "random T");
    EXPECT_EQ(i32(data.at("random").at("K")).back(), max_k);

    // In the order of the command line, so that index e picks the same embedding here and in the
    // page's data. Pointers avoid copying the tables.
    const std::vector<const Table *> embeddings{&flat, &line};
    ASSERT_EQ(data.at("embeddings").size(), 2u);
    for (std::size_t e = 0; e < embeddings.size(); ++e) {
        const json &got = data.at("embeddings")[e];
        const std::string name = got.at("name");
        SCOPED_TRACE(name);
        // The braces zero every field that is not set below.
        tovi_request q{};
        q.nitem = n;
        q.x = side_of(x, false, TOVI_EUCLIDEAN);
        q.y = side_of(*embeddings[e], false, TOVI_EUCLIDEAN);
        q.complete = 0;  // the reference has a missing coordinate
        // The tool ran with three threads and this call uses one, so equal bits also show that the
        // thread count does not change the results.
        q.threads = 1;
        // The sums are whole numbers gathered for each K; the curves, the scalars and the AUC are
        // all derived from them further down, so this call has to come first.
        std::vector<long long> sums(TOVI_QUALITY_SUMS * mk, 0), hits(TOVI_HIT_CURVES * mk, 0);
        std::vector<double> per_item(rows * TOVI_QUALITY_PER_ITEM), hit_items(rows * TOVI_HIT_CURVES);
        // Carries the item codes in and the hit counts out: the quality call fills hits and
        // hit_items through these pointers, and tovi_hit_curves then reads hits.
        const tovi_class_labels labels{classes.codes.data(), hits.data(), hit_items.data()};
        // The address of k with a count of 1 is a list of one neighbourhood size, which is why
        // per_item needs only one set of columns.
        ASSERT_EQ(tovi_quality_labelled(&q, max_k, &k, 1, sums.data(), per_item.data(), &labels), TOVI_OK);
        std::vector<double> curves(TOVI_QUALITY_CURVES * mk), scalars(TOVI_QUALITY_SCALARS), hit_curves(2 * mk);
        const double auc = tovi_quality_curves(n, max_k, sums.data(), curves.data());
        ASSERT_EQ(tovi_quality_scalars(n, max_k, sums.data(), scalars.data()), TOVI_OK);
        ASSERT_EQ(tovi_hit_curves(classes.labelled, max_k, hits.data(), hit_curves.data()), TOVI_OK);
        std::vector<int> xlists(rows * k), ylists(rows * k);
        ASSERT_EQ(tovi_nearest(&q, k, xlists.data(), ylists.data()), TOVI_OK);
        tovi_shepard_figures f{};
        std::vector<long long> histogram(100 * 100);
        // The histogram has 100 bins a side, the number the page is checked to hold; another
        // number here would make the cells impossible to compare.
        ASSERT_EQ(tovi_shepard(&q, tovi_shepard_default_max_pairs(), 0, 100, histogram.data(), &f), TOVI_OK);

        const json &s = got.at("summary");
        // The value at the reported size k of curve m: for k = 5 that is the fifth entry, index 4,
        // of the column.
        auto at_k = [&](int m) { return curves[static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(m) * mk]; };
        expect_same_figure(s.at("T"), at_k(0), "T");
        expect_same_figure(s.at("C"), at_k(1), "C");
        expect_same_figure(s.at("R_NX"), at_k(3), "R_NX");
        expect_same_figure(s.at("MRRE_intrusion"), at_k(5), "MRRE_intrusion");
        expect_same_figure(s.at("MRRE_extrusion"), at_k(6), "MRRE_extrusion");
        expect_same_figure(s.at("AUC"), auc, "AUC");
        expect_same_figure(s.at("K_max"), scalars[2], "K_max");
        expect_same_figure(s.at("Q_local"), scalars[3], "Q_local");
        expect_same_figure(s.at("Q_global"), scalars[4], "Q_global");
        expect_same_figure(s.at("neighbourhood_hit"), hit_curves[static_cast<std::size_t>(k - 1)], "hit");
        expect_same_figure(s.at("stress"), f.normalized_stress, "stress");
        expect_same_figure(s.at("scaled_stress"), f.scale_normalized_stress, "scaled_stress");
        expect_same_figure(s.at("pearson"), f.pearson_r, "pearson");
        expect_same_figure(s.at("spearman"), f.spearman_rho, "spearman");
        // The grid's ties decide neighbourhoods at k: the note says how many items.
        long long tied = 0;
        // Column 4 of the per-item values is not zero for an item with tied neighbours; the
        // comparison adds 1 for each such item.
        for (std::size_t j = 0; j < rows; ++j) tied += per_item[j + 4 * rows] != 0.0;
        // Without ties in the fixture the note about them would go untested, so a changed fixture
        // has to keep some.
        ASSERT_GT(tied, 0);
        EXPECT_EQ(s.at("ties"), std::to_string(tied) + " items have tied neighbours at k = 5: their values depend on "
                                                      "the order of the rows");

        const json &c = got.at("curves");
        expect_same_bits(f64(c.at("R_NX")), column(curves, mk, 3), "curve R_NX");
        expect_same_bits(f64(c.at("T")), column(curves, mk, 0), "curve T");
        expect_same_bits(f64(c.at("C")), column(curves, mk, 1), "curve C");
        const json &m = got.at("per_item");
        // Steps through per-item columns 0 to 3, so the names in the loop have to stay in the
        // module's column order.
        int col = 0;
        for (const char *measure : {"trustworthiness", "continuity", "q_nx", "rank_error"})
            expect_same_bits(f64(m.at(measure)), column(per_item, rows, col++), measure);
        EXPECT_EQ(i32(got.at("neighbours")), std::vector<long long>(ylists.begin(), ylists.end()));
        // The reference's lists do not depend on the embedding and stand once in the data, so
        // comparing them for the first embedding is enough.
        if (e == 0) {
            EXPECT_EQ(i32(data.at("reference_neighbours")), std::vector<long long>(xlists.begin(), xlists.end()));
        }

        // The map's coordinates: the first two, a single one against 0.
        const std::vector<double> mx = f64(got.at("coordinates").at("x")), my = f64(got.at("coordinates").at("y"));
        ASSERT_EQ(mx.size(), rows);
        for (std::size_t j = 0; j < rows; ++j) {
            EXPECT_TRUE(same_bits(mx[j], embeddings[e]->values[j])) << j;
            // The values are column-major, so the second coordinate of item j is at j + rows. The
            // second table, line.csv, has no such column, and its y must be exactly +0.0.
            EXPECT_TRUE(same_bits(my[j], e == 0 ? embeddings[e]->values[j + rows] : 0.0)) << j;
        }
        // The histogram row by reference bin.
        const json &h = got.at("shepard");
        ASSERT_EQ(h.at("bins"), 100);
        const std::vector<long long> cells = i32(h.at("histogram"));
        ASSERT_EQ(cells.size(), histogram.size());
        // The page's cells are the module's transposed: for reference bin 2 and embedding bin 3
        // the page has index 203 and the module 302.
        for (std::size_t a = 0; a < 100; ++a)
            for (std::size_t b = 0; b < 100; ++b) ASSERT_EQ(cells[a * 100 + b], histogram[a + b * 100]) << a << " " << b;
        expect_same_figure(h.at("reference_range")[1], f.x_high, "x_high");
        expect_same_figure(h.at("embedding_range")[0], f.y_low, "y_low");
    }
}

// Refused before anything is written: the file a run reads, plotly.js
// that is not there, sizes the page cannot take, options of other modes.
TEST_F(ReportTool, RefusesAndWritesNothing) {
    // A page is already there, so a run that truncated or replaced it before refusing would show
    // up, not only one that created a new file.
    write("page.html", "the page before");
    const std::string files = " reference.csv flat.csv";
    struct Case {
        std::string args, fragment;
    };
    // The first two name one of the run's own inputs as the page to write. The others fail on a
    // missing script, on a size, or on an option that does not fit the mode.
    const Case cases[] = {
        {"--report reference.csv --plotly-js plotly.js", "reference.csv"},
        {"--report plotly.js --plotly-js plotly.js", "plotly.js"},
        {"--report page.html --plotly-js absent.js", "--plotly-js absent.js is not a file"},
        {"--report page.html --plotly-js plotly.js --k 39", "takes 1 to 38"},
        {"--report page.html --plotly-js plotly.js --k 2,3", "--report takes one size"},
        {"--report page.html --plotly-js plotly.js --k 0", "--k 0 gives no neighbours"},
        {"--report page.html --plotly-js plotly.js --quality", "--quality does not go with --report"},
        {"--report page.html --plotly-js plotly.js --output out.csv", "--output does not go with --report"},
        {"--report page.html --plotly-js plotly.js --sample 5", "--sample does not go with --report"},
        {"--plotly-js plotly.js", "--plotly-js goes with --report"},
    };
    for (const Case &c : cases) {
        // Exit status 2 together with the message fragment shows that the run stopped for the
        // expected reason and not for some other error.
        EXPECT_EQ(run(c.args + files), 2) << c.args;
        EXPECT_NE(err_.find(c.fragment), std::string::npos) << c.args << ": " << err_;
        EXPECT_EQ(slurp(dir_ / "page.html"), "the page before") << c.args;
        EXPECT_EQ(slurp(dir_ / "plotly.js"), "/* a stand-in for plotly.js */ var Plotly = {};") << c.args;
    }
    // Checked once after all the runs: a temporary file left by any of them would still be in the
    // folder.
    for (const auto &entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A name or label that holds "</script>" cannot close the data's script.
TEST_F(ReportTool, NoValueClosesTheScript) {
    write("x.csv", "name,a\n</script>a,0\nb,1\nc,3\nd,7\n");
    write("y.csv", "name,a\n</script>a,0\nb,2\nc,1\nd,3\n");
    // One label for each of the four items, in row order and without a heading; the first holds
    // markup as well as the closing tag.
    write("l.csv", "</script><b>\nx\nx\ny\n");
    ASSERT_EQ(run("--quiet --report p.html --k 1 --plotly-js plotly.js --labels l.csv x.csv y.csv"), 0) << err_;
    const std::string page = slurp(dir_ / "p.html");
    // The raw text must be absent from the page, yet the parsed values below must equal the
    // original names: the tag is to be escaped in the JSON, not removed.
    EXPECT_EQ(page.find("</script>a"), std::string::npos);
    const json data = page_data("p.html");
    EXPECT_EQ(data.at("items").at("names")[0], "</script>a");
    EXPECT_EQ(data.at("items").at("labels")[0], "</script><b>");
}

// An embedding given as dissimilarities has no map: no coordinates.
TEST_F(ReportTool, AMatrixOfDissimilaritiesHasNoCoordinates) {
    // Squared distances between points at 0, 1, 2 and 3 on a line: symmetric, with a zero
    // diagonal, one row for each item of x.csv.
    write("d.csv", "0,1,4,9\n1,0,1,4\n4,1,0,1\n9,4,1,0\n");
    write("x.csv", "0,0\n1,0\n0,2\n3,1\n");
    // The option covers the embeddings alone, so x.csv is still read as coordinates and its metric
    // stays euclidean.
    ASSERT_EQ(run("--quiet --report p.html --k 1 --plotly-js plotly.js --precomputed embeddings x.csv d.csv"), 0) << err_;
    const json data = page_data("p.html");
    EXPECT_TRUE(data.at("embeddings")[0].at("coordinates").is_null());
    EXPECT_EQ(data.at("parameters").at("metric_embedding"), "precomputed");
    EXPECT_EQ(data.at("parameters").at("metric_reference"), "euclidean");
    // Neither file has a names column and no labels were given; both members are then present as
    // null, not left out.
    EXPECT_TRUE(data.at("items").at("names").is_null());
    EXPECT_TRUE(data.at("items").at("labels").is_null());
}

}  // namespace
