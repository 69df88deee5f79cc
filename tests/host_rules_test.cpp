// The host contract as the extension module exports it, against the rows of
// tests/cases/host_rules.csv that every host's tests read too: the core's
// own answers to the rules that the hosts apply through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/request_rows.h"
#include "tovi_ext.h"

namespace {

// All six columns stay as text because their meaning depends on the rule: expected may hold a
// number, a list, a word such as "refused" or a pair of words, and the branch for the rule parses
// it.
struct Row {
    std::string rule, n, cores, given, expected, why;
};

// The header line is read and dropped. Cells are split at each comma with no quoting, so a cell
// cannot contain one, and lists inside a cell use spaces or semicolons. A line without exactly six
// fields fails the test and is left out while the rest are still read. A file that cannot be
// opened gives no rows, which fails the emptiness check below.
std::vector<Row> rows() {
    std::ifstream in(std::string(TOVI_CASES_DIR) + "/host_rules.csv");
    std::vector<Row> out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, ',');) f.push_back(field);
        // getline yields no last field after a trailing comma, so "a,b,c,d,e," splits into five.
        // Adding the empty one restores the sixth column, which is how a row with no reason text
        // still passes the count.
        if (!line.empty() && line.back() == ',') f.emplace_back();
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() == 6) out.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    EXPECT_FALSE(out.empty());
    return out;
}

// Reading stops at the first token that is not an integer fitting in long long, and what came
// before it is kept. An empty list gives an empty vector.
std::vector<long long> numbers(const std::string &list) {
    std::vector<long long> out;
    std::stringstream s(list);
    for (long long v; s >> v;) out.push_back(v);
    return out;
}

using testing_support::request_verdict;

std::vector<std::string> words(const std::string &list) {
    std::vector<std::string> out;
    std::stringstream s(list);
    for (std::string w; s >> w;) out.push_back(w);
    return out;
}

// The square fixtures of the hint rows, n x n, column-major, as every
// host's tests build them (0-based i, j).
std::vector<double> hint_fixture(const std::string &name, long long n) {
    std::vector<double> m(static_cast<std::size_t>(n * n));
    for (long long i = 0; i < n; ++i)
        for (long long j = 0; j < n; ++j) {
            // Squared differences and (i + j) % 3 do not change when i and j swap, so the matrix
            // is symmetric with a zero diagonal and at least 1 elsewhere: (0,1) gives 1 + 1 = 2
            // and (3,1) gives 4 + 1 = 5. A name that no line below matches keeps these values.
            const double symmetric = i == j ? 0 : static_cast<double>((i - j) * (i - j) + (i + j) % 3);
            double v = symmetric;  // "symmetric", "dissimilarities"
            // The same symmetric formula without the zero diagonal: (0,0) becomes 1 and (1,1)
            // becomes 3.
            if (name == "diagonal") v = static_cast<double>((i - j) * (i - j) + (i + j) % 3 + 1);
            // Not symmetric: (0,1) gives 3 % 7 + 1 = 4 but (1,0) gives 5 % 7 + 1 = 6. Both names
            // share these values; they differ only in the label flag that the matrix_hint branch
            // passes.
            if (name == "square" || name == "labelled") v = static_cast<double>((5 * i + 3 * j) % 7 + 1);
            // The diagonal holds the largest value, 100, and the others fall below it, such as 98
            // at (0,1).
            if (name == "similarities") v = 100 - symmetric;
            if (name == "constant") v = 1;
            m[static_cast<std::size_t>(i + j * n)] = v;
        }
    return m;
}

// The n x n matrix of the matrix_entry rows, by rows: |i - j| everywhere
// but the entries `given` sets ("row column value", separated by ';'; NA
// is the missing code, as a host's missing value arrives).
std::vector<double> entry_matrix(long long n, const std::string &given) {
    std::vector<double> m(static_cast<std::size_t>(n * n));
    for (long long i = 0; i < n; ++i)
        for (long long j = 0; j < n; ++j) m[i * n + j] = static_cast<double>(i > j ? i - j : j - i);
    // Each entry sets one cell and leaves its mirror alone, so "1 2 9" makes (1,2) differ from
    // (2,1). An empty `given` leaves the plain |i - j| matrix.
    std::stringstream entries(given);
    for (std::string entry; std::getline(entries, entry, ';');) {
        std::stringstream e(entry);
        long long i, j;
        std::string v;
        e >> i >> j >> v;
        // The indices are zero-based and not checked, so a row of the table must keep both below
        // n. strtod also reads "nan" and "inf", which lets a row place non-finite values.
        m[i * n + j] = v == "NA" ? TOVI_MISSING_CODE : std::strtod(v.c_str(), nullptr);
    }
    return m;
}

// The check holds a pointer into `neighbours`, which outlives the call. A max_k of 0 is what
// callers pass when the row gives none.
bool sizes_refused(long long n, int purpose, const std::vector<long long> &neighbours, int max_k = 0) {
    const tovi_check check{purpose, neighbours.data(), static_cast<int>(neighbours.size()), TOVI_NEAR, max_k};
    return tovi_check_sizes(n, &check, nullptr) != TOVI_OK;
}

// One chain of branches handles the whole table, and each row is traced so that a failure names
// its rule and inputs. Most checks are non-fatal, so later rows still run; the ASSERT in the
// sample_draw branch ends the test.
TEST(HostRules, TheModuleAnswersEveryRow) {
    for (const Row &r : rows()) {
        SCOPED_TRACE(r.rule + " n=" + r.n + " given='" + r.given + "' expected=" + r.expected + " (" + r.why + ")");
        const long long n = r.n.empty() ? 0 : std::stoll(r.n);
        if (r.rule == "count_fraction") {
            // The comparison is exact, so the expected text needs enough digits to read back as
            // the very same double.
            EXPECT_EQ(tovi_count_to_fraction(std::stoll(r.given), n), std::strtod(r.expected.c_str(), nullptr));
        } else if (r.rule == "default_k") {
            EXPECT_EQ(tovi_default_k(n), std::stoll(r.expected));
        } else if (r.rule == "k" || r.rule == "fractions" || r.rule == "quality_k") {
            // The three rules end in the same size check. Fractions are first turned into
            // neighbour counts for n items, while the other two list the counts directly.
            std::vector<long long> neighbours;
            if (r.rule == "fractions") {
                std::stringstream s(r.given);
                for (double f; s >> f;) neighbours.push_back(tovi_neighbours(f, n));
            } else {
                neighbours = numbers(r.given);
            }
            const int purpose = r.rule == "quality_k" ? TOVI_FOR_QUALITY : TOVI_FOR_SCORE;
            EXPECT_EQ(sizes_refused(n, purpose, neighbours), r.expected == "refused");
            // A number in the expected column means accepted, and also states the count that the
            // first entry must come to.
            if (r.expected != "refused" && r.expected != "ok") {
                EXPECT_EQ(neighbours[0], std::stoll(r.expected));
            }
            // The question about a single size must agree with the check of a list. It takes no
            // purpose, so the quality rows are left out.
            if (r.rule != "quality_k" && neighbours.size() == 1) {
                EXPECT_EQ(tovi_size_ok(neighbours[0], n) != 0, r.expected != "refused");
            }
        } else if (r.rule == "max_k") {
            // A given 0 is sent as -1, because 0 already stands for no max_k in this check and
            // would otherwise not be tested as a value.
            EXPECT_EQ(sizes_refused(n, TOVI_FOR_QUALITY, {1}, std::stoi(r.given) == 0 ? -1 : std::stoi(r.given)),
                      r.expected == "refused");
        } else if (r.rule == "items" || r.rule == "quality_items") {
            const bool quality = r.rule == "quality_items";
            const long long most = quality ? tovi_quality_max_items() : tovi_max_items();
            const long long least = tovi_min_items(quality ? TOVI_FOR_QUALITY : TOVI_FOR_SCORE);
            EXPECT_EQ(n < least || n > most, r.expected == "refused");
        } else if (r.rule == "threads") {
            if (r.given == "none") continue;  // Python's None
            // The module reports a refused thread request as a count of 0.
            EXPECT_EQ(tovi_thread_count(std::stoll(r.given), std::stoll(r.cores), n),
                      r.expected == "refused" ? 0 : std::stoll(r.expected));
        } else if (r.rule == "value") {
            // The module's side of it: the code and its test (each host reads its own text).
            if (r.expected == "missing" && (r.given == "-1e20" || r.given == "-100000000000000000000")) {
                // Only these two spellings of the code are tried. Other spellings that a row calls
                // missing are text for the hosts to read, and nothing is checked for them here.
                EXPECT_TRUE(tovi_is_missing(std::strtod(r.given.c_str(), nullptr)));
            } else if (r.expected != "missing" && r.expected != "refused") {
                EXPECT_FALSE(tovi_is_missing(std::strtod(r.expected.c_str(), nullptr)));
            }
        } else if (r.rule == "metric_missing") {
            // The smallest request: two items with one coordinate each and one neighbour. Only the
            // metric of x comes from the row, while y stays Euclidean.
            const double values[2] = {0, 1};
            tovi_request q{};
            q.nitem = 2;
            q.x = {values, TOVI_COORDINATES, 1, tovi_metric_code(r.given.c_str())};
            q.y = {values, TOVI_COORDINATES, 1, TOVI_EUCLIDEAN};
            q.complete = 0;
            q.threads = 1;
            const long long k = 1;
            const tovi_check check{TOVI_FOR_SCORE, &k, 1, TOVI_NEAR, 0};
            EXPECT_EQ(tovi_check_request(&q, &check, nullptr) != TOVI_OK, r.expected == "refused");
        } else if (r.rule == "shapes") {
            const std::map<std::string, int> shapes{
                {"sums", TOVI_QUALITY_SUMS}, {"curves", TOVI_QUALITY_CURVES}, {"per_item", TOVI_QUALITY_PER_ITEM}};
            EXPECT_EQ(shapes.at(r.given), std::stoi(r.expected));
            int sums = 0, curves = 0, per_item = 0;
            tovi_quality_shapes(&sums, &curves, &per_item);
            // The constants and the values that the module reports at run time must agree, so a
            // host may take either. Comparing whole maps shows all three in one failure message.
            EXPECT_EQ((std::map<std::string, int>{{"sums", sums}, {"curves", curves}, {"per_item", per_item}}), shapes);
        } else if (r.rule == "subset") {
            // Each subset is asked about twice, once with no purpose named and once for quality
            // with k=3, and both must give the same verdict.
            for (const char *purpose : {"", "purpose=quality;k=3;"}) {
                EXPECT_EQ(request_verdict(n, purpose + std::string("items=") + r.given) == "none", r.expected == "ok");
            }
        } else if (r.rule == "request") {
            EXPECT_EQ(request_verdict(n, r.given), r.expected);
        } else if (r.rule == "sample_draw") {
            // `given` is a count followed by a seed. A seed above the long long range ends this
            // list early, which is harmless because only the count is taken from it.
            const std::vector<long long> given = numbers(r.given);
            std::vector<int> items(static_cast<std::size_t>(given[0]));
            // The seed is read again from its text as unsigned, so the whole 64-bit range can be
            // used.
            const unsigned long long seed = std::stoull(words(r.given)[1]);
            ASSERT_EQ(tovi_sample_items(n, given[0], seed, items.data()), TOVI_OK);
            // The draw must match item by item and in order, so the same n, count and seed have to
            // give one fixed sequence.
            EXPECT_EQ(std::vector<long long>(items.begin(), items.end()), numbers(r.expected)) << r.given;
        } else if (r.rule == "sample_size") {
            const std::vector<std::string> w = words(r.given);
            const int purpose = w[0] == "quality" ? TOVI_FOR_QUALITY : TOVI_FOR_SCORE;
            EXPECT_EQ(tovi_check_sample(n, std::stoll(w[1]), purpose, nullptr) == TOVI_OK, r.expected == "ok") << r.given;
        } else if (r.rule == "shepard_pairs") {
            if (r.given == "default") {
                EXPECT_EQ(tovi_shepard_default_max_pairs(), std::stoll(r.expected));
            } else {
                const long long pairs = std::stoll(r.given);
                EXPECT_EQ(pairs >= 0 && pairs <= tovi_shepard_most_pairs(), r.expected == "ok") << r.given;
            }
        } else if (r.rule == "matrix_entry") {
            // The same matrix in both square layouts.
            std::vector<double> by_rows = entry_matrix(n, r.given), by_columns(by_rows.size());
            for (long long i = 0; i < n; ++i)
                for (long long j = 0; j < n; ++j) by_columns[i + j * n] = by_rows[i * n + j];
            // The row and column reported must be the same for both layouts, so an index swapped
            // in either one shows up.
            for (const auto &[values, layout] : {std::pair{&by_rows, TOVI_SQUARE_BY_ROWS}, {&by_columns, TOVI_SQUARE}}) {
                const tovi_representation rep{values->data(), layout, 0, 0};
                long long row = -1, column = -1;
                const int found = tovi_invalid_entry(&rep, static_cast<int>(n), &row, &column);
                EXPECT_EQ(found != 0, r.expected != "ok") << "layout " << layout;
                if (found) {
                    EXPECT_EQ("refused " + std::to_string(row) + " " + std::to_string(column), r.expected);
                }
            }
        } else if (r.rule == "id_name") {
            EXPECT_EQ(tovi_id_like_name(r.given.c_str()) != 0, r.expected == "warning");
        } else if (r.rule == "id_values") {
            std::vector<double> column;
            std::stringstream s(r.given);
            for (std::string v; s >> v;) column.push_back(v == "NA" ? TOVI_MISSING_CODE : std::stod(v));
            EXPECT_EQ(tovi_id_like_first_column(column.data(), static_cast<long long>(column.size()), n) != 0,
                      r.expected == "warning");
        } else if (r.rule == "correlation_dims") {
            const std::map<std::string, int> kinds{
                {"none", TOVI_METRIC_FINE}, {"undefined", TOVI_METRIC_UNDEFINED}, {"sign_only", TOVI_METRIC_SIGN_ONLY}};
            EXPECT_EQ(tovi_metric_degenerate(TOVI_CORRELATION, std::stoi(r.given)), kinds.at(r.expected));
            // Euclidean distance at the same number of dimensions is the control: only correlation
            // may be called degenerate.
            EXPECT_EQ(tovi_metric_degenerate(TOVI_EUCLIDEAN, std::stoi(r.given)), TOVI_METRIC_FINE);
        } else if (r.rule == "pairing") {
            const std::vector<std::string> f = words(r.given);
            // -2 matches none of the sides below, so a call that names a side in the row but
            // leaves this unset fails.
            int unnamed = -2;
            const int pairing = tovi_pairing(f[0] == "named", f[1] == "named", f[2] == "align", &unnamed);
            const std::vector<std::string> want = words(r.expected);
            static const std::map<std::string, int> codes{{"by_name", TOVI_PAIR_BY_NAME},
                                                          {"by_position", TOVI_PAIR_BY_POSITION},
                                                          {"warned", TOVI_PAIR_BY_POSITION_WARNED},
                                                          {"refused", TOVI_PAIR_REFUSED}};
            EXPECT_EQ(pairing, codes.at(want[0]));
            static const std::map<std::string, int> sides{{"reference", 0}, {"embedding", 1}, {"both", 2}};
            // The second word is present only in rows that say which side lacks names.
            if (want.size() > 1) {
                EXPECT_EQ(unnamed, sides.at(want[1]));
            }
        } else if (r.rule == "matrix_hint") {
            const std::vector<double> m = hint_fixture(r.given, n);
            EXPECT_EQ(tovi_looks_like_matrix(m.data(), n, n, r.given == "labelled") != 0, r.expected == "warning");
            // Not square: never a matrix, whatever the labels.
            EXPECT_EQ(tovi_looks_like_matrix(m.data(), n, n - 1, 1), 0);
        } else if (r.rule == "similarity_hint") {
            const std::vector<double> m = hint_fixture(r.given, n);
            // The same array is read by columns and then by rows, and the answer must not depend
            // on which.
            for (int layout : {TOVI_SQUARE, TOVI_SQUARE_BY_ROWS})
                EXPECT_EQ(tovi_looks_like_similarities(m.data(), n, layout) != 0, r.expected == "warning");
            EXPECT_EQ(tovi_looks_like_similarities(m.data(), n, TOVI_CONDENSED), 0);
        } else if (r.rule == "class_labels") {
            // Codes by first appearance, NA for none: the count the hosts warn with, 0 refused.
            std::vector<std::string> seen;
            std::vector<int> codes;
            std::stringstream given(r.given);
            for (std::string label; given >> label;) {
                // A new label is not found, so its position equals the size of `seen`, which is
                // the next free code: "b a NA b" gives 0, 1, TOVI_NO_LABEL, 0. The push comes last
                // because it may invalidate `at`.
                const auto at = std::find(seen.begin(), seen.end(), label);
                codes.push_back(label == "NA" ? TOVI_NO_LABEL : static_cast<int>(at - seen.begin()));
                if (label != "NA" && at == seen.end()) seen.push_back(label);
            }
            const long long labelled = tovi_labelled_items(static_cast<long long>(codes.size()), codes.data());
            EXPECT_EQ(labelled == 0 ? std::string("refused") : "labelled " + std::to_string(labelled), r.expected);
        } else if (r.rule == "plotly_js") {
            // The core says which copy serves; the hosts refuse a named one that is no file.
            const std::vector<std::string> given = words(r.given);
            auto has = [&](const std::string &w) { return std::find(given.begin(), given.end(), w) != given.end(); };
            // A present and a missing file pass the same path, since the core is asked only which
            // source wins and the row's words carry the difference.
            const char *named = has("named") || has("named_missing") ? "plotly.js" : nullptr;
            // An empty variable is passed as "" and an unset one as NULL, so that both cases are
            // covered.
            const char *variable = has("variable") || has("variable_missing") ? "plotly.js" : has("empty_variable") ? "" : nullptr;
            const int source = tovi_plotly_js_source(named, variable);
            static const std::map<std::string, int> sources{
                {"named", TOVI_PLOTLY_NAMED}, {"variable", TOVI_PLOTLY_VARIABLE}, {"searched", TOVI_PLOTLY_SEARCHED}};
            if (r.expected == "refused") {
                // Even in a refused row the core must still answer with the named copy, or else
                // the variable, and not fall back to searching. The refusal itself is the host's.
                EXPECT_EQ(source, named ? TOVI_PLOTLY_NAMED : TOVI_PLOTLY_VARIABLE) << "a named copy is never passed over";
            } else {
                EXPECT_EQ(source, sources.at(r.expected));
            }
        } else if (r.rule == "empty_item" || r.rule == "labels" || r.rule == "progress" ||
                   r.rule == "matrix_labels") {
            // Read and judged by each host (warnings, its own data, its display).
        } else {
            // A rule added to the table fails here until it gets a branch above or joins the list
            // of those left to the hosts.
            ADD_FAILURE() << "a rule the module's test does not know: " << r.rule;
        }
    }
}

// The system's copies of plotly.js: absolute paths, each once, ending the list with NULL.
TEST(HostRules, PlotlyJsSystemCopies) {
    std::vector<std::string> paths;
    // The loop ends at the first NULL, so the list must have no gaps.
    for (int i = 0; const char *p = tovi_plotly_js_system_path(i); ++i) paths.emplace_back(p);
    ASSERT_FALSE(paths.empty());
    for (const std::string &p : paths) EXPECT_EQ(p.front(), '/') << p;
    // A set drops repeats, so equal sizes mean that no path occurs twice.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
    EXPECT_EQ(tovi_plotly_js_system_path(-1), nullptr);
}

// The metric and neighbourhood names read one list both ways, and the limits come from the
// stages that impose them.
TEST(HostRules, MetricNamesAndLimits) {
    int count = 0;
    for (; const char *name = tovi_metric_name_at(count); ++count) {
        const int code = tovi_metric_code(name);
        // 0 is the code for an unknown name, so no listed metric may have it. The name must then
        // come back unchanged from its code.
        ASSERT_NE(code, 0) << name;
        EXPECT_STREQ(tovi_metric_name(code), name);
    }
    // A lower bound, so that metrics can be added without changing this test.
    EXPECT_GE(count, 6);
    EXPECT_STREQ(tovi_metric_name_at(0), "euclidean");  // the hosts' default
    EXPECT_EQ(tovi_metric_code("precomputed"), 0);
    EXPECT_EQ(tovi_metric_code(nullptr), 0);
    EXPECT_EQ(tovi_metric_name(0), nullptr);
    EXPECT_EQ(tovi_nbhd_code("near"), TOVI_NEAR);
    EXPECT_EQ(tovi_nbhd_code("far"), TOVI_FAR);
    EXPECT_EQ(tovi_nbhd_code("both"), TOVI_NEAR_OR_FAR);
    EXPECT_EQ(tovi_nbhd_code("either"), 0);
    EXPECT_EQ(tovi_nbhd_name_at(3), nullptr);
    EXPECT_STREQ(tovi_fault_name(TOVI_FAULT_NO_ITEMS), "no_items");
    EXPECT_EQ(tovi_fault_name(-1), nullptr);
    EXPECT_EQ(tovi_max_items(), (1 << 28) - 1);
    EXPECT_EQ(tovi_quality_max_items(), 2000000);
    EXPECT_EQ(tovi_missing_code(), TOVI_MISSING_CODE);
    // The very next double after the code must count as an ordinary value, so a test with a
    // tolerance would fail here.
    EXPECT_TRUE(tovi_is_missing(std::nextafter(TOVI_MISSING_CODE, 0.0)) == 0);
    EXPECT_FALSE(tovi_is_missing(NAN));
    EXPECT_GE(tovi_usable_cores(), 1);
    for (long long pieces : {1, 3, 7}) {
        // The start of the piece after the last is the end of the range, so piece p can run from
        // its own start up to the start of p + 1 with no special case.
        EXPECT_EQ(tovi_range_start(10, pieces, pieces), 10);
    }
    // 10 * 1 / 3 rounds down to 3; giving the spare item to the first piece would make it 4.
    EXPECT_EQ(tovi_range_start(10, 3, 1), 3);
}

// A condensed matrix names the pair of its first invalid entry in its own
// order; coordinates, NULL values and no items have none.
TEST(HostRules, InvalidEntryOfCondensedAndOtherLayouts) {
    // 5 items: pairs (0,1) (0,2) (0,3) (0,4) (1,2) (1,3) (1,4) (2,3) (2,4) (3,4).
    std::vector<double> condensed(10, 1.0);
    // This points into the vector, so the values written below are seen by later calls without
    // building it again. The vector must not be resized meanwhile.
    const tovi_representation rep{condensed.data(), TOVI_CONDENSED, 0, 0};
    long long row = -1, column = -1;
    EXPECT_EQ(tovi_invalid_entry(&rep, 5, &row, &column), 0);
    condensed[9] = NAN;
    // Index 6 is the pair (1,4) and index 9 is (3,4). Both are invalid now, and the earlier in the
    // order must be reported although it was written second.
    condensed[6] = INFINITY;
    ASSERT_EQ(tovi_invalid_entry(&rep, 5, &row, &column), 1);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 4);
    condensed[0] = TOVI_MISSING_CODE;
    // A NULL row pointer is allowed and the column is still written. The missing code counts as
    // invalid too, and index 0 is the pair (0,1).
    ASSERT_EQ(tovi_invalid_entry(&rep, 5, nullptr, &column), 1);
    EXPECT_EQ(column, 1);
    // The same ten values, now read as 5 items by 2 coordinates. They still hold a NaN, an
    // infinity and the missing code, yet nothing is reported.
    const tovi_representation coordinates{condensed.data(), TOVI_COORDINATES, 2, TOVI_EUCLIDEAN};
    EXPECT_EQ(tovi_invalid_entry(&coordinates, 5, &row, &column), 0);
    const tovi_representation none{nullptr, TOVI_SQUARE, 0, 0};
    EXPECT_EQ(tovi_invalid_entry(&none, 5, &row, &column), 0);
    EXPECT_EQ(tovi_invalid_entry(nullptr, 5, &row, &column), 0);
    // A large square matrix: the scan's blocks, and a later column's lower row.
    const int n = 300;
    std::vector<double> square(static_cast<std::size_t>(n) * n, 2.0);
    // Stored by columns, this entry is at index 1150 and the next at 60017, so a scan in memory
    // order meets this one first. The answer must still be the lowest row, so the scan cannot stop
    // at its first find.
    square[250 + 3 * n] = NAN;   // row 250, column 3
    square[17 + 200 * n] = -INFINITY;  // row 17, column 200: the first by rows
    const tovi_representation big{square.data(), TOVI_SQUARE, 0, 0};
    ASSERT_EQ(tovi_invalid_entry(&big, n, &row, &column), 1);
    EXPECT_EQ(row, 17);
    EXPECT_EQ(column, 200);
    EXPECT_EQ(tovi_id_like_name(nullptr), 0);
    // Spaces around the name are ignored.
    EXPECT_EQ(tovi_id_like_name("  id "), 1);
    EXPECT_EQ(tovi_id_like_first_column(nullptr, 5, 2), 0);
}

}  // namespace
