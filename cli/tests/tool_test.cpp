// End-to-end runs of the built tool on small fixture files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <csignal>

#include "error.h"
#include "text_files.h"
#include "sizes.h"
#include "reference/representation_reference.h"
#include "tovi_ext.h"
#include "support/cross_host_cases.h"
#include "support/metric_cases.h"
#include "support/random_case.h"
#include "support/request_rows.h"
#include "tovi.h"
#include "tovi_ext.h"

// Runs the built command-line tool as a child process on small files and checks its exit status,
// signal, both output streams and the files it leaves. The fixture gives a test a new temporary
// folder, which is also the child's working directory, so file names in arguments and messages are
// relative to it. A finished run comes back as an Outcome, which a test hands to expect_refusal or
// parses into column-major scores. Scores are compared to the bit with stored results, direct
// library calls or a plain reference. A test writes its inputs first, then runs the tool.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// What one finished run left behind. A normal exit sets status and leaves signal at 0; a death by
// signal sets signal and leaves status at -1. When the tool could not be started at all both keep
// these defaults, so a test that expects any exit status still fails.
struct Outcome {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// Reads a score strictly: NA becomes NaN, and any other text must be consumed to its last
// character. For "1.5x" from_chars stops at the x, so r.ptr falls short of the end and a failure
// is recorded, though 1.5 is still returned. Inside this namespace it hides the function of the
// same name in text_files.h, which reports nothing for bad text.
double number(const std::string &s) {
    if (s == "NA") return NAN;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << "'" << s << "'";
    return v;
}

// The tool's CSV: item labels, column labels, and the scores column-major.
struct Csv {
    // The header keeps the heading of the item column in slot 0, so the label of score column k is
    // header[k + 1]. There is one entry in items per row that had the right number of fields.
    std::vector<std::string> header, items;
    // The score of item j in column k is at j + k * n, n being the number of data rows. This is
    // the layout of the library's own score array, so the two can be compared element by element.
    std::vector<double> scores;
};

// The header line fixes the number of columns and the remaining lines the number of items. The
// text "item,a\n1,0\n2,0\n" splits into 3 lines, as the final newline starts no further one, which
// gives n = 2 and columns = 1. Empty text gives an empty Csv. Fields are cut at each comma, quoted
// or not, so the item names in these tests must hold no commas.
Csv parse_csv(const std::string &text) {
    Csv csv;
    std::vector<std::string> lines = split(text, '\n');
    if (lines.empty()) return csv;
    csv.header = split(lines[0], ',');
    const std::size_t n = lines.size() - 1, columns = csv.header.size() - 1;
    csv.scores.assign(n * columns, 0);
    for (std::size_t j = 0; j < n; ++j) {
        const auto f = split(lines[j + 1], ',');
        EXPECT_EQ(f.size(), columns + 1) << lines[j + 1];
        // A row of the wrong width has already failed the test. It is skipped so that f is not
        // read past its end; its scores stay 0 and its name is left out of items.
        if (f.size() != columns + 1) continue;
        csv.items.push_back(f[0]);
        // Turns the row-wise text into columns. With n = 3, the second score (k = 1) of item 1
        // goes to 1 + 1 * 3 = 4.
        for (std::size_t k = 0; k < columns; ++k) csv.scores[j + k * n] = number(f[k + 1]);
    }
    return csv;
}

// GoogleTest builds a new fixture object for each test, so each test has a folder of its own and
// nothing is carried from one to the next. SetUp makes the folder and TearDown deletes it with all
// it holds; within one test, files stay from run to run unless the test calls clear or removes
// them.
class Tool : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place with a unique ending and makes the folder, so it
        // needs a writable buffer and not a constant path. The unique name keeps test processes
        // that run side by side out of each other's files.
        std::string pattern = (fs::temp_directory_path() / "tovi-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string &name) const { return dir_ / name; }

    // Replaces any file of that name. The stream is a temporary, so it is flushed and closed at
    // the end of the statement, before the tool can be started on the file. The string is written
    // by its length, so NUL bytes in it reach the file too.
    void write(const std::string &name, const std::string &content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }

    // Runs the tool in the fixture directory; TOVI_MODULE comes only from `env`.
    Outcome run(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
            const std::string &tool = TOVI_TOOL_PATH) const {
        // The child gets this process's environment without TOVI_MODULE and TOVI_PLOTLY_JS, so a
        // setting in the shell that runs the tests cannot change which module or script the tool
        // picks. The entries of env are added after that, and a test sets either variable by
        // passing it there.
        std::vector<std::string> environment;
        for (char **e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("TOVI_MODULE=") && !std::string_view(*e).starts_with("TOVI_PLOTLY_JS="))
                environment.emplace_back(*e);
        environment.insert(environment.end(), env.begin(), env.end());
        // argv and envp hold bare pointers into tool, args and environment. None of these may grow
        // or be destroyed before posix_spawn returns, which is why environment is completed before
        // its pointers are taken. Both arrays must end in a null pointer.
        std::vector<char *> argv{const_cast<char *>(tool.c_str())}, envp;
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (auto &e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        // The streams go to files and not to pipes, so the parent can simply wait: a tool that
        // writes much output cannot block on a full pipe that nobody is draining.
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the directory in the child only; the test process stays where it is. This is
        // what makes a plain "ref.csv" in the arguments mean the file that write put in the
        // fixture's folder.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        Outcome r;
        const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        // Without a child, pid was never set and must not be waited for. The failure is recorded
        // above, and the caller gets the default Outcome.
        if (spawned != 0) return r;
        int status = 0;
        waitpid(pid, &status, 0);
        // The wait status says either that the child exited or that a signal ended it, so at most
        // one of these two lines takes effect and the other field keeps its default.
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        // The capture files are removed before returning, so that files() called before and after
        // a run differs only by what the tool itself made or removed.
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    // The names are sorted because a directory iterator promises no order, and the tests compare
    // whole lists. Only the top level is listed: a subfolder appears as one name and its contents
    // are not looked at. Equal lists therefore mean the same entries, not the same contents.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Empties the folder but keeps the folder itself, so a test that loops over a table can begin
    // each case without the files of the case before.
    void clear() const {
        for (const auto &e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    }

    // Starts the tool in the test's folder without waiting for it: its pid,
    // or -1. The child inherits this process's signal dispositions but for
    // SIGINT, SIGQUIT and SIGTERM, which it gets at their defaults.
    pid_t start(std::vector<std::string> args) const {
        const std::string tool = TOVI_TOOL_PATH;
        // args is taken by value so that the tool's own path can be put in front as argv[0]. The
        // pointers are collected after this insertion, since inserting may move the strings.
        args.insert(args.begin(), tool);
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        // A test run from a shell's background job would ignore these.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // SIGHUP is left out of this set on purpose for the tests: a hang-up that this process
        // ignores stays ignored in the child, and KeepsAnIgnoredHangup depends on that.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag posix_spawn does not look at the set of signals given above, and the
        // child would keep whatever dispositions it inherits.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        // Unlike run, this passes the environment on unchanged and leaves the child's output
        // streams where this process has them. A caller that gets a pid must wait for it itself,
        // or the ended child stays as a zombie.
        const int spawned = posix_spawn(&pid, tool.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    fs::path dir_;
};

// One line, "tovi: ...", and nothing on standard output.
void expect_refusal(const Outcome &r, const std::string &fragment, const std::string &what) {
    EXPECT_EQ(r.signal, 0) << what;
    // Status 2 is the tool's refusal of its input or options. A failure during scoring ends with 3
    // instead, as NoWorkingMemoryIsAnErrorWithNoOutput checks, so the two cannot be mistaken for
    // each other here.
    EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with("tovi: ")) << what << ": " << r.err;
    // Together with the prefix checked above, one newline means that no notice or second message
    // comes with the refusal. Tests that would get notices about the files first have to pass
    // --quiet.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_LT(r.err.size(), 400u) << what;
    EXPECT_NE(r.err.find(fragment), std::string::npos) << what << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << what;
}

// A literal with NULs in it, whole.
template <std::size_t n>
std::string bytes(const char (&literal)[n]) {
    // The array's size counts the terminating NUL that the language adds, so n - 1 keeps just the
    // bytes written in the literal. Building the string from the bare pointer would stop at the
    // first NUL inside it.
    return std::string(literal, n - 1);
}

// Joins the fractions with commas and no blanks, as --fractions takes them: 0.1 and 0.25 become
// "0.1,0.25". The text has to read back as the same double, since the callers compare the
// resulting scores to the bit.
std::string fraction_list(const std::vector<double> &fractions) {
    std::string list;
    for (double f : fractions) list += (list.empty() ? "" : ",") + tovi_cli::shortest(f);
    return list;
}

// Sends each shared case through the whole path of the tool: numbers read from CSV text, scored,
// written as text and read back. A single lost bit on the way shows up as a difference. The
// results are read from a file given with --output, while the metric cases below read standard
// output, so both ways of writing are covered.
TEST_F(Tool, CrossHostCasesGiveTheCommittedBits) {
    // Indexed by the numeric codes stored with the case, which start at 1; the empty first entry
    // only fills slot 0. The same codes are passed to qtovi directly in
    // SeveralEmbeddingsEqualDirectCalls, where 1 and 1 match the tool's default metric and
    // neighbours.
    static const char *metrics[] = {"", "euclidean", "correlation", "inner"};
    static const char *kinds[] = {"", "near", "far", "both"};
    const std::string cases = TOVI_CASES_DIR;
    for (const auto &c : testing_support::load_cross_host_cases(cases)) {
        const Outcome r = run({"--quiet", "--metric", metrics[c.call.metric], "--neighbours", kinds[c.call.nbhd],
                           "--fractions", fraction_list(c.call.frac), "--output", "out.csv",
                           cases + "/" + c.name + ".x.csv", cases + "/" + c.name + ".y.csv"});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const Csv csv = parse_csv(slurp(path("out.csv")));
        EXPECT_EQ(csv.header.size(), c.call.frac.size() + 1) << c.name;
        // The files are given with their folder, but the column label has only the file's name,
        // followed by the size as it was asked for: "f=" for a fraction, "k=" for a count.
        EXPECT_EQ(csv.header[1], c.name + ".y.csv:f=" + tovi_cli::shortest(c.call.frac[0]));
        const auto expected = testing_support::read_doubles(cases + "/" + c.name + ".expected.bin");
        EXPECT_EQ(testing_support::first_difference(expected, csv.scores), -1)
            << c.name << ": not the committed results; if the change is intended, run `make cases`";
    }
}

// The shared cases of the other metrics and of matrices of dissimilarities.
TEST_F(Tool, MetricCasesGiveTheCommittedBits) {
    static const char *kinds[] = {"", "near", "far", "both"};
    const std::string cases = TOVI_CASES_DIR;
    for (const auto &c : testing_support::load_metric_cases(cases)) {
        std::vector<std::string> args = {"--quiet", "--neighbours", kinds[c.nbhd], "--fractions", fraction_list(c.frac)};
        // A side that is already a matrix of dissimilarities takes no metric. If only x is one,
        // the call becomes --precomputed reference with --embedding-metric alone; if both are,
        // neither metric option is passed.
        const bool xm = c.xmetric == "precomputed", ym = c.ymetric == "precomputed";
        if (xm || ym) args.insert(args.end(), {"--precomputed", xm && ym ? "both" : xm ? "reference" : "embeddings"});
        if (!xm) args.insert(args.end(), {"--metric", c.xmetric});
        if (!ym) args.insert(args.end(), {"--embedding-metric", c.ymetric});
        args.insert(args.end(), {cases + "/" + c.name + ".x.csv", cases + "/" + c.name + ".y.csv"});
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        const auto expected = testing_support::read_doubles(cases + "/" + c.name + ".expected.bin");
        EXPECT_EQ(testing_support::first_difference(expected, parse_csv(r.out).scores), -1)
            << c.name << ": not the committed results; if the change is intended, run `make cases`";
    }
}

// Several embeddings in different layouts, sizes as counts and fractions:
// every column is the direct call with the count converted exactly.
TEST_F(Tool, SeveralEmbeddingsEqualDirectCalls) {
    const int n = 100;  // 100 * (29 / 100) falls below 29
    testing_support::Case c;
    std::uint64_t s = 7;
    // A 64-bit linear congruential generator: the multiplication wraps modulo 2^64, the top 53
    // bits are kept and scaled by 2^-53, which gives a double from 0 up to but not including 1.
    // The same seed gives the same data with any standard library, which the std distributions do
    // not promise.
    auto next = [&] { return static_cast<double>((s = s * 6364136223846793005ULL + 1442695040888963407ULL) >> 11) * 0x1p-53; };
    std::string ref = "id,a,b,c\n", e1 = "u,v\n", e2, e3 = "p,q\n";
    std::vector<double> x(n * 3), y1(n * 2), y2(n * 2), y3(n * 2);
    for (int i = 0; i < n; ++i) {
        // Multiples of one eighth between 0 and 125, which a double holds exactly and which have a
        // short decimal text.
        for (int d = 0; d < 3; ++d) x[i + d * n] = std::round(next() * 1000) / 8;
        for (int d = 0; d < 2; ++d) y1[i + d * n] = x[i + d * n] + next();
        for (int d = 0; d < 2; ++d) y2[i + d * n] = next();
        // The value -1e20 is how the direct call is told of a missing coordinate, and the text
        // function below writes it as NA for the tool. Items with i % 7 == 0 lose their first
        // coordinate and those with i % 7 == 1 their second. No item loses both, since an item
        // without any coordinate would be refused.
        for (int d = 0; d < 2; ++d) y3[i + d * n] = (i % 7 == d) ? -1e20 : x[i + d * n] - next();
        auto text = [](double v) { return v == -1e20 ? std::string("NA") : tovi_cli::shortest(v); };
        ref += "item" + std::to_string(i) + "," + text(x[i]) + "," + text(x[i + n]) + "," + text(x[i + 2 * n]) + "\n";
        e1 += text(y1[i]) + "," + text(y1[i + n]) + "\n";
        // This file is laid out unlike the others: no header, leading blanks, a tab and a blank
        // between the fields, and CRLF line ends. The tool has to work out each file's layout
        // separately.
        e2 += "  " + text(y2[i]) + "\t " + text(y2[i + n]) + "\r\n";
        e3 += text(y3[i]) + "," + text(y3[i + n]) + "\n";
    }
    write("ref.csv", ref);
    write("one.csv", e1);
    write("two.txt", e2);
    write("three.csv", e3);
    const Outcome r = run({"--k", "29", "--fractions", "0.05", "-o", "out.csv", "ref.csv", "one.csv", "two.txt", "three.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Csv csv = parse_csv(slurp(path("out.csv")));
    // The names column keeps the reference's heading.
    EXPECT_EQ(csv.header, (std::vector<std::string>{"id", "one.csv:k=29", "one.csv:f=0.05", "two.txt:k=29",
                                                    "two.txt:f=0.05", "three.csv:k=29", "three.csv:f=0.05"}));
    ASSERT_EQ(csv.items.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(csv.items[0], "item0");
    EXPECT_EQ(csv.items[99], "item99");

    // Calls the library as the tool should, with the column-major arrays, one fraction at a time
    // and the codes for the tool's defaults. complete must be 0 when y holds the missing value
    // -1e20, as the third embedding does.
    auto direct = [&](const std::vector<double> &y, double fraction, int complete) {
        std::vector<double> score(n, 0.0);
        const int nitem = n, xdim = 3, ydim = 2, nfrac = 1, metric = 1, nbhd = 1;
        qtovi(x.data(), y.data(), &nitem, &xdim, &ydim, &fraction, &nfrac, &metric, &nbhd, &complete, score.data());
        return score;
    };
    const double k29 = tovi_cli::count_to_fraction(29, n);
    const std::vector<double> *ys[] = {&y1, &y2, &y3};
    for (int e = 0; e < 3; ++e) {
        const int complete = e == 2 ? 0 : 1;
        for (int k = 0; k < 2; ++k) {
            const auto want = direct(*ys[e], k == 0 ? k29 : 0.05, complete);
            // Columns are grouped by embedding and, within one, follow the sizes with --k before
            // --fractions. Embedding 1 with k = 1 is column 2 * 1 + 1 = 3, which is elements 300
            // to 399 for 100 items.
            const std::vector<double> got(csv.scores.begin() + (2 * e + k) * n, csv.scores.begin() + (2 * e + k + 1) * n);
            EXPECT_EQ(testing_support::first_difference(want, got), -1) << csv.header[1 + 2 * e + k];
        }
    }
    // The data tell a wrong conversion apart: 29 / 100 alone keeps 28.
    EXPECT_NE(testing_support::first_difference(direct(y2, 29.0 / 100, 1), direct(y2, k29, 1)), -1);
}

TEST_F(Tool, SummaryShowsMeanMedianAndNaNCount) {
    write("ref.csv", "1,0\n2,0\n3,0\n4,0\n6,0\n");
    write("same.csv", "1\n2\n3\n4\n6\n");
    write("flip.csv", "3\n1\n5\n2\n4\n");
    const Outcome csv_run = run({"--k", "1,2", "ref.csv", "flip.csv"});
    ASSERT_EQ(csv_run.status, 0) << csv_run.err;
    const Csv csv = parse_csv(csv_run.out);
    const Outcome r = run({"--summary", "--k", "1,2", "ref.csv", "same.csv", "flip.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_NE(lines[2].find("same.csv"), std::string::npos);
    EXPECT_NE(lines[2].find("flip.csv"), std::string::npos);
    for (int k = 0; k < 2; ++k) {
        std::vector<double> col(csv.scores.begin() + 5 * k, csv.scores.begin() + 5 * (k + 1));
        double sum = 0;
        for (double v : col) sum += v;
        std::sort(col.begin(), col.end());
        char want[128];
        // Each embedding takes 30 characters: 4 blanks, mean and median in 10 each, and the count
        // of NaN in 6. With five scores the median is the third after sorting, col[2]. Names in
        // front of the row, "k=1 " and "k=2 ", are 4 wide.
        std::snprintf(want, sizeof want, "%4s%10.3f%10.3f%6d%4s%10.3f%10.3f%6d", "", 0.0, 0.0, 0, "", sum / 5, col[2], 0);
        EXPECT_EQ(lines[4 + k], std::string(k ? "k=2 " : "k=1 ") + want);
    }
}

// Every input the tool refuses: one line naming the file, line and column,
// status 2, and no output file, not even a temporary one.
TEST_F(Tool, RefusesBadInput) {
    // Three items, so at most 2 neighbours each, which is what the size messages below rest on:
    // --k 3 is one too many, the fraction 0.3 gives 0.9 and hence no neighbour, 0.5 gives 1.5 and
    // is accepted, and 1 asks for 3.
    const std::string good = "1,2\n3,4\n5,6\n";
    const struct {
        const char *what;
        std::string reference;  // the embedding is `good`
        // May name the input files as well as options. When an argument ends in .csv or is ".",
        // the test adds no files of its own; otherwise ref.csv and emb.csv follow the options.
        std::vector<std::string> args;
        const char *fragment;
        std::string output = "out.csv";
        std::vector<std::string> env = {};
        std::string listed = {};  // written to items.txt
    } cases[] = {
        {"missing file", good, {"absent.csv", "emb.csv"}, "cannot read absent.csv: No such file"},
        {"directory", good, {".", "emb.csv"}, "cannot read .: Is a directory"},
        {"empty file", "", {}, "ref.csv: empty file"},
        {"blank lines only", "\n \r\n\t\n", {}, "ref.csv: empty file"},
        {"only a header", "a,b\n", {}, "ref.csv: a header row and no data rows"},
        {"ragged, short", "1,2\n3\n5,6\n", {}, "ref.csv:2: 1 field, expected 2 as on line 1"},
        {"ragged, long", "1,2\n3,4,7\n5,6\n", {}, "ref.csv:2:3: 3 fields, expected 2"},
        {"blank line inside", "1,2\n\n5,6\n", {}, "ref.csv:2: 1 field, expected 2"},
        {"header wider than data", "a,b,c\n1,2\n3,4\n5,6\n", {}, "ref.csv:1: the header has 3 fields, the data rows 2"},
        {"not a number", "x,y\n1,2\n3,four\n5,6\n", {}, "ref.csv:3:2: not a number: 'four'"},
        {"a typo first under a header", "x,y\nna,2\n3,4\n5,6\n", {}, "ref.csv:2:1: not a number: 'na'"},
        {"UTF-16", std::string("\xFF\xFE" "1\0,\0" "2\0\n\0" "3\0,\0" "4\0\n\0", 18), {},
         "ref.csv: a UTF-16LE file (by its byte-order mark): save it as UTF-8"},
        {"comma decimal", "1;2\n3;4,5\n5;6\n", {}, "ref.csv:2:2: not a number: '4,5'"},
        {"out of range", "1,2\n3,1e400\n5,6\n", {}, "ref.csv:2:2: number out of range: '1e400'"},
        {"hexadecimal", "1,2\n0x10,4\n5,6\n", {}, "ref.csv:2:1: not a number: '0x10'"},
        {"unclosed quote", "\"a,1,2\nb,3,4\nc,5,6\n", {}, "ref.csv:1:1: quote not closed on this line"},
        {"text after quote", "\"a\"b,1,2\n", {}, "ref.csv:1:1: text after a closing quote"},
        {"names only", "name\na\nb\nc\n", {}, "ref.csv:2: no coordinate columns, only item names"},
        {"item counts differ", "1,2\n3,4\n", {}, "emb.csv has 3 items, ref.csv has 2"},
        {"one item", "1,2\n", {"ref.csv", "ref.csv"}, "at least 2 items are needed"},
        {"--no-header on a header", "a,b\n1,2\n3,4\n5,6\n", {"--no-header", "--no-names"}, "ref.csv:1:1: not a number: 'a'"},
        {"k below 1", good, {"--k", "0"}, "--k 0 gives no neighbours"},
        {"k negative", good, {"--k", "-3"}, "--k -3 gives no neighbours"},
        {"k too large", good, {"--k", "3"}, "--k 3 is more than the 2 neighbours that 3 items have"},
        {"k not whole", good, {"--k", "2.5"}, "--k needs whole numbers separated by commas, not '2.5'"},
        {"k empty item", good, {"--k", "1,,2"}, "--k needs whole numbers separated by commas, not ''"},
        {"k huge", good, {"--k", "99999999999999999999"}, "--k 99999999999999999999 is too large"},
        {"fraction gives none", good, {"--fractions", "0.3"}, "--fractions 0.3 gives no neighbours for 3 items"},
        {"fraction zero", good, {"--fractions", "0"}, "--fractions 0 gives no neighbours"},
        {"fraction too large", good, {"--fractions", "0.5,1"}, "--fractions 1 asks for more than the 2 neighbours"},
        {"fraction not a number", good, {"--fractions", "nan"}, "--fractions needs numbers separated by commas, not 'nan'"},
        {"unknown option", good, {"--frobnicate"}, "unknown option '--frobnicate' (see tovi --help)"},
        {"unknown metric", good, {"--metric", "hamming"}, "--metric must be euclidean|sqeuclidean|correlation|inner|cosine|manhattan|chebyshev, not 'hamming'"},
        {"unknown neighbours", good, {"--neighbours=all"}, "--neighbours must be near|far|both, not 'all'"},
        {"unknown separator", good, {"--sep", "|"}, "--sep must be comma, tab, semicolon or whitespace"},
        {"value missing", good, {"ref.csv", "emb.csv", "--k"}, "--k needs a value"},
        {"flag with value", good, {"--summary=yes"}, "--summary takes no value"},
        {"one file only", good, {"ref.csv"}, "needs a reference file and at least one embedding"},
        {"jobs zero", good, {"--jobs", "0"}, "--jobs 0 gives no threads"},
        {"jobs zero, inline", good, {"-j", "0"}, "--jobs 0 gives no threads (-1 uses every core)"},
        {"jobs hugely negative", good, {"--jobs", "-99999999999"}, "--jobs -99999999999 leaves no threads"},
        {"jobs not whole", good, {"--jobs=2.5"}, "--jobs needs a whole number of threads, not '2.5'"},
        {"jobs empty", good, {"--jobs="}, "--jobs needs a whole number of threads, not ''"},
        {"jobs huge", good, {"--jobs", "99999999999"}, "--jobs 99999999999 is too many threads"},
        {"module missing", good, {"--module", "absent.so"}, "cannot load the module: ./absent.so"},
        {"module not a module", good, {}, "cannot load the module: ./emb.csv", "out.csv", {"TOVI_MODULE=emb.csv"}},
        {"output directory missing", good, {}, "cannot write nowhere/out.csv: No such file or directory",
         "nowhere/out.csv"},
        {"output is a directory", good, {}, "cannot write sub: Is a directory", "sub"},
        {"items file missing", good, {"--items", "absent.txt"}, "--items: cannot read absent.txt"},
        {"items file empty", good, {"--items", "items.txt"}, "--items: items.txt lists no items", "out.csv", {}, "\n \n"},
        {"item position 0", good, {"--items", "items.txt"}, "items.txt:2: item 0 is out of range 1 .. 3", "out.csv", {},
         "1\n0\n"},
        {"item beyond the items", good, {"--items", "items.txt"}, "items.txt:1: item 4 is out of range 1 .. 3",
         "out.csv", {}, "4\n"},
        {"item not a position", good, {"--items", "items.txt"},
         "items.txt:1: 'b' is not a 1-based item position (the reference has no names column)", "out.csv", {}, "b\n"},
        {"item name unknown", "a,1,2\nb,3,4\nc,5,6\n", {"--items", "items.txt"},
         "items.txt:2: 'z' is neither a name in the reference nor a 1-based position", "out.csv", {}, "c\nz\n"},
        {"item listed twice", "a,1,2\nb,3,4\nc,5,6\n", {"--items", "items.txt"},
         "items.txt:3: '3' is listed again (first on line 1)", "out.csv", {}, "c\nb\n3\n"},
        {"sample too large", good, {"--sample", "4"}, "--sample: a sample of 4 items is more than the 3 items"},
        {"sample zero", good, {"--sample", "0"}, "--sample 0 is below 1"},
        {"seed not whole", good, {"--sample", "2", "--seed", "x"}, "--seed needs a whole number, not 'x'"},
        {"items and sample", good, {"--sample", "2", "--items", "items.txt"}, "--items and --sample cannot be given together",
         "out.csv", {}, "1\n"},
        // Asked to align, a file without names is refused, not paired by position.
        {"--align, the reference without names", "a,1,2\nb,3,4\nc,5,6\n", {"--align", "--summary", "emb.csv", "ref.csv"},
         "--align matches rows by item name, but emb.csv has no item names"},
        {"--align, the embedding without names", "a,1,2\nb,3,4\nc,5,6\n", {"--align", "ref.csv", "emb.csv"},
         "--align matches rows by item name, but emb.csv has no item names"},
        {"--align, neither named", good, {"--align"}, "neither ref.csv nor emb.csv has item names"},
        // A matrix's header labels its columns, which must be its rows' items.
        {"matrix columns not its rows", ",a,b,z\na,0,1,2\nb,1,0,3\nc,2,3,0\n", {"--precomputed", "reference"},
         "ref.csv: the column 'z' is not among the row names"},
        {"matrix column twice", ",a,b,b\na,0,1,2\nb,1,0,3\nc,2,3,0\n", {"--precomputed", "reference"},
         "ref.csv: the column label 'b' is given twice"},
    };
    for (const auto &c : cases) {
        // Starts from an empty folder, so that an items.txt or the subfolder of an earlier case
        // cannot change this one.
        clear();
        write("ref.csv", c.reference);
        write("emb.csv", good);
        if (c.output == "sub") fs::create_directory(path("sub"));
        if (!c.listed.empty()) write("items.txt", c.listed);
        // Taken once the inputs are in place and before the tool starts. A refused run must leave
        // exactly this list, without the output and without a temporary file.
        const auto before = files();
        std::vector<std::string> args{"--output", c.output};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The case of a missing option value shows why files can be part of args: there --k has to
        // be the last argument, and file names added after it would be taken as its value.
        const bool has_files = std::any_of(c.args.begin(), c.args.end(), [](const std::string &a) {
            return a.ends_with(".csv") || a == ".";
        });
        if (!has_files) {
            args.push_back("ref.csv");
            args.push_back("emb.csv");
        }
        expect_refusal(run(args, c.env), c.fragment, c.what);
        EXPECT_EQ(files(), before) << c.what << ": output or a temporary file left behind";
    }
}

// Files that no one wrote on purpose: the tool refuses them with a message
// and never dies of a signal.
TEST_F(Tool, SurvivesAdversarialFiles) {
    // Holds each byte from 0 to 255 once, including NUL, the quote, the separators and bytes that
    // are not valid UTF-8.
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    // One row of 100001 fields followed by a row of 2, so that the tool meets the mismatch only
    // after it has accepted a very wide first row.
    std::string wide_then_ragged;
    for (int i = 0; i < 100000; ++i) wide_then_ragged += "1,";
    wide_then_ragged += "1\n1,2\n";
    const struct {
        const char *what;
        std::string content;
    } cases[] = {
        {"truncated row", "1,2,3\n4,5"},
        {"truncated in a quote", "\"a\",1\n\"b"},
        {"binary bytes", bytes("1,2\n\0\x01\xff,3\n")},
        {"every byte value", "1,2\n" + all_bytes + "\n"},
        {"NULs only", std::string(4096, '\0')},
        {"huge number", "1,2\n" + std::string(1 << 20, '7') + ",3\n"},
        {"huge word", "1,2\n" + std::string(1 << 20, 'w') + ",3\n"},
        {"huge quoted field", "\"" + std::string(1 << 20, 'q')},
        {"wide then ragged", wide_then_ragged},
        {"mixed separators", "1,2\n3;4\n5\t6\n"},
        {"lone CRs", "1,2\r3,4\r5,6\r"},
        {"only a BOM", "\xEF\xBB\xBF"},
        {"only a header", "x\ty\tz\n"},
        {"quotes only", "\"\"\"\n"},
        {"empty", ""},
        {"UTF-16 text", bytes("\xff\xfe" "1\0,\0" "2\0\n\0")},
    };
    // The embedding is valid and has two items, so a refusal has to come from the reference or
    // from the pair not matching.
    write("emb.csv", "1,2\n3,4\n");
    for (const auto &c : cases) {
        write("ref.csv", c.content);
        const Outcome r = run({"ref.csv", "emb.csv"});
        EXPECT_EQ(r.signal, 0) << c.what;
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_TRUE(r.err.starts_with("tovi: ")) << c.what;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        // Some of these inputs have a single field of a megabyte. The bound makes sure that a
        // message which quotes the field cuts it short.
        EXPECT_LT(r.err.size(), 400u) << c.what;
    }
}

// Seeded random damage to a valid file: whether the result is still valid
// or not, the tool finishes with 0 or 2, never with a signal.
TEST_F(Tool, SurvivesRandomDamage) {
    // One small table that uses much of the accepted syntax at once: a quoted name with a comma in
    // it, NA and an empty field as missing values, a signed and an exponent number, a quoted
    // number and one CRLF line end. A random edit is then likely to hit some rule of the parser.
    const std::string valid = "name,a,b\n\"p, 1\",0.5,NA\np2,-1e-3,2\np3,+4,\"5\"\np4,7,8\r\np5,,1e2\n";
    write("emb.csv", "1\n2\n3\n4\n5\n");
    // The seed is fixed, so all runs damage the text in the same way. The state carries on from
    // round to round: to repeat round 40 alone, the draws of the rounds before it have to be made
    // as well.
    std::uint64_t state = 20261220;
    // Keeps the upper 31 bits. In a generator of this kind the lowest bits repeat with very short
    // periods, and the remainders taken below would show it.
    auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int round = 0; round < 60; ++round) {
        std::string damaged = valid;
        for (int edits = 1 + next() % 4; edits > 0; --edits) {
            // The position may be the end of the text, where an insertion appends and a cut
            // changes nothing. Erasing and overwriting need an existing byte, hence their extra
            // check.
            const std::size_t at = next() % (damaged.size() + 1);
            static const char bytes[] = ",;\t\n\r\" 0.eNA-+\x00\xff";
            // The minus one drops the terminating NUL of the literal, while the NUL written inside
            // it remains one of the possible bytes.
            const char b = bytes[next() % (sizeof bytes - 1)];
            switch (next() % 4) {
                case 0: damaged.insert(at, 1, b); break;
                case 1: if (at < damaged.size()) damaged.erase(at, 1); break;
                case 2: if (at < damaged.size()) damaged[at] = b; break;
                case 3: damaged.resize(at); break;
            }
        }
        write("ref.csv", damaged);
        const Outcome r = run({"--k", "1", "ref.csv", "emb.csv"});
        EXPECT_EQ(r.signal, 0) << "round " << round;
        EXPECT_TRUE(r.status == 0 || r.status == 2) << "round " << round << ": " << r.err;
        // Damaged text may still be a valid table, so both endings are accepted, each with its own
        // promise: one line of explanation for a refusal, some output for a success.
        if (r.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_FALSE(r.out.empty());
        }
    }
}

// An existing output must survive a failed run untouched and be replaced completely by a
// successful one. The fault is in the embedding and not in the reference, so the refusal comes
// after a part of the input has been accepted.
TEST_F(Tool, ReplacesOutputWholeOrNotAtAll) {
    write("ref.csv", "1,2\n3,4\n5,6\n");
    write("bad.csv", "1,2\n3,x\n5,6\n");
    write("out.csv", "old\n");
    expect_refusal(run({"-o", "out.csv", "ref.csv", "bad.csv"}), "bad.csv:2:2", "bad embedding");
    EXPECT_EQ(slurp(path("out.csv")), "old\n");
    const Outcome r = run({"-o", "out.csv", "--k", "1", "ref.csv", "ref.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The file is scored against itself, so each item keeps its neighbours and scores 0. The
    // reference has neither names nor a heading, which is why the items are numbered from 1 under
    // "item".
    EXPECT_EQ(slurp(path("out.csv")), "item,ref.csv:k=1\n1,0\n2,0\n3,0\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.csv", "out.csv", "ref.csv"}));
    // The outputs of one run are replaced together or not at all.
    write("out.csv", "old\n");
    write("curves.csv", "old\n");
    expect_refusal(run({"--quality", "--k", "1", "--curves", "curves.csv", "-o", "out.csv", "ref.csv", "bad.csv"}),
                   "bad.csv:2:2", "bad embedding, two outputs");
    EXPECT_EQ(slurp(path("out.csv")), "old\n");
    EXPECT_EQ(slurp(path("curves.csv")), "old\n");
    ASSERT_EQ(run({"--quality", "--k", "1", "--curves", "curves.csv", "-o", "out.csv", "ref.csv", "ref.csv"}).status, 0);
    EXPECT_TRUE(slurp(path("out.csv")).starts_with("item,ref.csv:trustworthiness:k=1,"));
    EXPECT_TRUE(slurp(path("curves.csv")).starts_with("K,ref.csv:trustworthiness,"));
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.csv", "curves.csv", "out.csv", "ref.csv"}));
    fs::remove(path("curves.csv"));
    // The new file gets the mode the umask gives, not a temporary file's 0600.
    const mode_t mask = umask(0);
    // umask can be read only by setting it. The line above sets it to 0 and this one puts the
    // former value back at once, before any other file is made.
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path("out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// Tries the places in which the tool looks for its module, from none at all to the installed
// layout. A copy of the tool in the test's folder is used because the built one may have a module
// near it. Each step changes one thing, so a success can only come from the place just added.
TEST_F(Tool, FindsTheModule) {
    write("ref.csv", "1,2\n3,4\n5,6\n");
    // A copy of the tool without a module beside it, nor a lib dir.
    fs::create_directory(path("bin"));
    fs::copy_file(TOVI_TOOL_PATH, path("bin/tovi"));
    const std::string lonely = path("bin/tovi").string();
    expect_refusal(run({"ref.csv", "ref.csv"}, {}, lonely), "cannot find tovi.so (looked at " + path("bin/tovi.so").string(),
                   "no module");
    const std::string module = "TOVI_MODULE=" + std::string(TOVI_MODULE_PATH);
    EXPECT_EQ(run({"ref.csv", "ref.csv"}, {module}, lonely).status, 0);
    // --module wins over the variable.
    EXPECT_EQ(run({"--module", TOVI_MODULE_PATH, "ref.csv", "ref.csv"}, {"TOVI_MODULE=absent.so"}, lonely).status, 0);
    // The installed layout: bin/tovi finds lib/tovi.so.
    fs::create_directory(path("lib"));
    fs::copy_file(TOVI_MODULE_PATH, path("lib/tovi.so"));
    // Neither the option nor the variable is given, and the same call was refused at the start of
    // the test. The new lib folder next to bin is the only thing that has changed.
    EXPECT_EQ(run({"ref.csv", "ref.csv"}, {}, lonely).status, 0);
}

// Inputs full of ties, where the order the sort leaves among equal
// dissimilarities decides the ranks: three levels, repeated rows, missing
// values.
std::string tie_table(int n, int dim, int salt) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        // Rows 4, 9, 14 and so on are exact copies of the row before, so their distance to it is 0
        // and they tie with it against all other items.
        const int row = i % 5 == 4 ? i - 1 : i;  // every fifth item repeats the one before
        for (int d = 0; d < dim; ++d) {
            // The product is taken first and then its remainder by 3, so the values are 0, 1 or 2.
            // With row 1, d 0 and salt 1 this is 8 * 2 % 3 = 16 % 3 = 1.
            const int v = (row * 7 + d * 3 + salt) * (row + d + 1) % 3;
            // A missing value is never put in coordinate 0, so each row keeps at least one present
            // coordinate; the tool refuses an item that has none.
            text += (d ? "," : "") + std::string((row + d) % 13 == 6 && d > 0 ? "NA" : std::to_string(v));
        }
        text += "\n";
    }
    return text;
}

// The output of one thread is the standard, and any number of threads has to give the same bytes.
// Tied distances make this a strict test: if the split among threads changed the order in which
// equal entries are met, ranks and then scores would change.
TEST_F(Tool, AnyNumberOfJobsGivesTheSameOutput) {
    write("ref.csv", tie_table(97, 4, 1));
    write("emb.csv", tie_table(97, 2, 2));
    write("flat.csv", tie_table(97, 1, 0));
    const std::string cases = TOVI_CASES_DIR;
    const std::vector<std::vector<std::string>> inputs = {
        {"--k", "1,9,60", "--neighbours", "both", "ref.csv", "emb.csv", "flat.csv"},
        {"--metric", "correlation", "--fractions", "0.3", "ref.csv", "emb.csv"},
        {"--fractions", "0.2,0.5", "--neighbours", "both", cases + "/grid_ties.x.csv", cases + "/grid_ties.y.csv"},
        {"--metric", "inner", "--summary", cases + "/gaussian.x.csv", cases + "/gaussian.y.csv"},
    };
    for (const auto &input : inputs) {
        // The number of jobs must stay at index 2, where the loop below overwrites it, and the
        // pair "--jobs" and its value at 1 and 2, where it is erased for the last run.
        std::vector<std::string> args{"--quiet", "--jobs", "1"};
        args.insert(args.end(), input.begin(), input.end());
        const Outcome one = run(args);
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_FALSE(one.out.empty());
        // 500 is more than the 97 items of the generated tables, so this also covers more threads
        // than there is work for.
        for (const char *jobs : {"2", "4", "7", "500"}) {
            args[2] = jobs;
            const Outcome many = run(args);
            EXPECT_EQ(many.status, 0) << many.err;
            EXPECT_EQ(many.out, one.out) << "--jobs " << jobs << " with " << input.back();
        }
        args.erase(args.begin() + 1, args.begin() + 3);  // the default: one thread per core
        EXPECT_EQ(run(args).out, one.out) << "default --jobs with " << input.back();
    }
}

// The tool in bin finds its module in lib, and the extension module is looked for beside that
// module and not beside the tool. The test goes through three states of lib/tovi_ext.so: missing,
// a module without the needed function, and the real one.
TEST_F(Tool, JobsUseTheExtensionModuleBesideTheModule) {
    write("ref.csv", "1,2\n3,4\n5,6\n7,9\n");
    fs::create_directories(path("bin"));
    fs::create_directories(path("lib"));
    fs::copy_file(TOVI_TOOL_PATH, path("bin/tovi"));
    fs::copy_file(TOVI_MODULE_PATH, path("lib/tovi.so"));
    const std::string tool = path("bin/tovi").string();
    const Outcome one = run({"--jobs", "1", "ref.csv", "ref.csv"}, {}, tool);
    ASSERT_EQ(one.status, 0) << one.err;
    // Asked for, threads and item lists need the extension module; by
    // default the tool scores on one thread without it.
    expect_refusal(run({"--jobs", "4", "ref.csv", "ref.csv"}, {}, tool),
                   "--jobs 4 needs tovi_ext.so: cannot find tovi_ext.so (looked at " +
                       path("lib/tovi_ext.so").lexically_normal().string(),
                   "no extension module");
    expect_refusal(run({"--sample", "2", "ref.csv", "ref.csv"}, {}, tool), "--sample needs tovi_ext.so",
                   "no extension module");
    // With no --jobs given, the missing extension module is no error and is not asked for: the
    // scores are those of the one-thread run.
    EXPECT_EQ(run({"ref.csv", "ref.csv"}, {}, tool).out, one.out);
    fs::copy_file(TOVI_MODULE_PATH, path("lib/tovi_ext.so"));  // a module without tovi_score
    expect_refusal(run({"--jobs", "4", "ref.csv", "ref.csv"}, {}, tool), "tovi_ext.so has no tovi_score",
                   "not the extension module");
    // The wrong module has to go first, because fs::copy_file without options fails when its
    // target exists.
    fs::remove(path("lib/tovi_ext.so"));
    fs::copy_file(TOVI_EXT_MODULE_PATH, path("lib/tovi_ext.so"));
    const Outcome split = run({"--jobs", "4", "ref.csv", "ref.csv"}, {}, tool);
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, one.out);
}

// --items and --sample give the rows of the full run for those items, named
// as there, for any number of threads; a sample is the same for one seed.
TEST_F(Tool, ChosenItemsGetTheRowsOfTheFullRun) {
    std::string ref = "name,a,b\n", emb = "name,u\n";
    for (int i = 0; i < 30; ++i) {
        // The pair i % 4, i % 3 comes back after 12 items, so items 0, 12 and 24 have the same
        // coordinates. Choosing a few items must not change how such ties are ranked, since the
        // full run ranks them among all 30.
        ref += "p" + std::to_string(i) + "," + std::to_string(i % 4) + "," + std::to_string(i % 3) + "\n";  // ties
        emb += "p" + std::to_string(i) + "," + std::to_string(i % 5) + "\n";
    }
    write("ref.csv", ref);
    write("emb.csv", emb);
    const Outcome full = run({"--k", "3,7", "--neighbours", "both", "ref.csv", "emb.csv"});
    ASSERT_EQ(full.status, 0) << full.err;
    std::vector<std::string> rows;  // by item, after the header
    std::stringstream lines(full.out);
    std::string line, header;
    // Keeps the header apart, so that rows[j] is the complete output line of the 0-based item j,
    // its name included.
    std::getline(lines, header);
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 30u);
    const struct {
        const char *what;
        std::string listed;
        // The rows expected, in the order of the list and not of the file. Positions in the list
        // count from 1: "5" stands for row 4 and "30" for row 29, while "p11" is row 11 by its
        // name.
        std::vector<int> expected;  // 0-based
    } cases[] = {
        {"names in another order", "p29\np0\np7\n", {29, 0, 7}},
        {"positions and names mixed, blanks around", "  5\n\np11 \r\n30\n", {4, 11, 29}},
        {"one item", "p13\n", {13}},
    };
    for (const auto &c : cases)
        for (const char *jobs : {"1", "3"}) {
            write("items.txt", c.listed);
            const Outcome r = run({"--k", "3,7", "--neighbours", "both", "--jobs", jobs, "--items", "items.txt",
                                   "ref.csv", "emb.csv"});
            ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
            std::string want = header + "\n";
            // Rebuilds the expected output from lines of the full run. Comparing text shows at
            // once that the scores, names and order agree, and that the chosen items were ranked
            // against all items and not only among themselves.
            for (int j : c.expected) want += rows[j] + "\n";
            EXPECT_EQ(r.out, want) << c.what << ", --jobs " << jobs;
        }
    // The same seed with and without four threads must draw the same items and print the same
    // text, while another seed must give something else.
    const Outcome a = run({"--k", "3,7", "--neighbours", "both", "--sample", "8", "--seed", "5", "ref.csv", "emb.csv"});
    const Outcome b = run({"--k", "3,7", "--neighbours", "both", "--sample", "8", "--seed", "5", "-j", "4", "ref.csv", "emb.csv"});
    const Outcome other = run({"--k", "3,7", "--neighbours", "both", "--sample", "8", "--seed", "6", "ref.csv", "emb.csv"});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, other.out);
    std::stringstream sampled(a.out);
    std::getline(sampled, line);
    std::size_t at = 0, count = 0;
    while (std::getline(sampled, line)) {  // each a row of the full run, in item order
        // Each search starts just after the row found before. A row that is changed, repeated or
        // out of item order is therefore not found, and the test stops there.
        const auto found = std::find(rows.begin() + at, rows.end(), line);
        ASSERT_NE(found, rows.end()) << line;
        at = found - rows.begin() + 1;
        ++count;
    }
    EXPECT_EQ(count, 8u);
}

// No working memory in the module: a message, status 3, no output file.
TEST_F(Tool, NoWorkingMemoryIsAnErrorWithNoOutput) {
    // The tool is copied together with the module and an extension module that reports a lack of
    // working memory, all in one folder, so that the tool finds this extension by its usual
    // search.
    write("ref.csv", "1,2\n3,4\n5,6\n7,9\n");
    fs::create_directories(path("bin"));
    fs::copy_file(TOVI_TOOL_PATH, path("bin/tovi"));
    fs::copy_file(TOVI_MODULE_PATH, path("bin/tovi.so"));
    fs::copy_file(TOVI_NO_MEMORY_EXT_PATH, path("bin/tovi_ext.so"));
    const auto before = files();
    // (--quiet: without it the lines on what was read come first)
    const Outcome r = run({"--quiet", "-o", "out.csv", "--k", "2", "ref.csv", "ref.csv"}, {}, path("bin/tovi").string());
    // Status 3 tells a failure while scoring from a refusal of the input, which is 2.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "tovi: cannot score ref.csv: working memory could not be obtained\n");
    // The run had accepted its input and was given an output file. Neither out.csv nor a temporary
    // file may be there afterwards.
    EXPECT_EQ(files(), before);
}

// --progress shows the count on standard error, even to a file; --quiet
// silences it; the output is the same.
// The item limit is checked as the rows arrive: a reference that never
// ends (a pipe written for as long as it is read) is refused once its rows
// pass the quality measures' limit, not read to its end.
TEST_F(Tool, RefusesTooManyRowsBeforeTheEnd) {
    const fs::path fifo = path("endless.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write("emb.csv", "1\n2\n3\n");
    // Shared with the writer thread, which checks it both while waiting for a reader and between
    // writes. Set after the run, it ends the thread even if the tool never opened the pipe.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Opened once a reader is there (should none come, the test ends
        // without a hang): then written to as a blocking pipe.
        int fd = -1;
        // Opening a FIFO for writing with O_NONBLOCK fails as long as nobody reads it, so the loop
        // tries again each millisecond. A plain open would block, and the thread could never be
        // joined if the tool ended without opening the file.
        while (!done && (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string rows;
        // One write holds 4096 rows of 4 bytes. The limit of 2000000 rows is passed in the 489th
        // such block, after about 8 MB.
        for (int i = 0; i < 4096; ++i) rows += "1,2\n";
        // The loop has no end of its own. It stops when a write fails, which happens once the tool
        // has closed its end of the pipe.
        while (!done && ::write(fd, rows.data(), rows.size()) > 0) {
        }
        ::close(fd);
    });
    // Writing to a pipe without a reader raises SIGPIPE, which would end the whole test program.
    // While it is ignored, the write just returns an error and the loop above ends.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);  // the writer's, once the tool has gone
    const Outcome r = run({"--quality", "--k", "1", "endless.csv", "emb.csv"});
    done = true;
    // The thread has to be finished before the old handling of SIGPIPE comes back, since its last
    // write may still meet the closed pipe.
    writer.join();
    ::sigaction(SIGPIPE, &before, nullptr);
    expect_refusal(r, "endless.csv: more than 2000000 items (rows); --quality keeps its sums exact for at most 2000000 items",
                   "endless");
}

// The same scoring is run plainly, with --progress and with --progress and --quiet together.
// Standard output must be the same each time, and --quiet wins over --progress. Only the final
// count is looked for, as the steps before it depend on timing.
TEST_F(Tool, ProgressGoesToStandardErrorOnly) {
    std::string ref;
    for (int i = 0; i < 50; ++i) ref += std::to_string(i % 7) + "," + std::to_string(i % 5) + "\n";
    write("ref.csv", ref);
    const Outcome plain = run({"ref.csv", "ref.csv"});
    const Outcome shown = run({"--progress", "ref.csv", "ref.csv"});
    const Outcome quiet = run({"--progress", "--quiet", "ref.csv", "ref.csv"});
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_EQ(quiet.out, plain.out);
    EXPECT_NE(shown.err.find("50/50 items"), std::string::npos) << shown.err;
    EXPECT_EQ(quiet.err, "");
}

TEST_F(Tool, HelpAndVersion) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("the default is --k 10"), std::string::npos);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tovi " TOVI_VERSION "\n");
}

// The rules that every host shares, from the one table that the Python and
// R tests read too.
struct HostRule {
    // Kept as text, because the meaning of a field depends on the rule: expected may be a number,
    // a word such as "refused" or "warning", or a word followed by a name or an index. Each branch
    // of FollowsTheSharedHostRules converts what it needs.
    std::string rule, n, cores, given, expected, why;
};

// Returns the data lines of the table in file order, without the heading. A line that has not
// exactly six fields fails the test and is left out, so the branches can rely on all six being
// there.
std::vector<HostRule> host_rules() {
    std::ifstream in(std::string(TOVI_CASES_DIR) + "/host_rules.csv");
    std::vector<HostRule> rules;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        // Cut by hand, as split drops an empty field at the end of a line and this does not.
        // "a,,b," gives the four fields "a", "", "b" and "", where split would give three. Quotes
        // have no meaning here, so no field may contain a comma.
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            f.push_back(line.substr(start, comma - start));
        f.push_back(line.substr(start));
        EXPECT_EQ(f.size(), 6u) << line;
        if (f.size() == 6) rules.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
    }
    // With an empty or missing table the loop over the rules would run zero times and the test
    // would pass without having checked anything.
    EXPECT_FALSE(rules.empty());
    return rules;
}

// The table separates several sizes by blanks. "5 10" read as counts gives two requests whose flag
// is true and whose fraction is 0; read as fractions, the flag is false and the count is 0. An
// empty list gives no requests.
std::vector<tovi_cli::SizeRequest> requests(const std::string &list, bool counts) {
    std::vector<tovi_cli::SizeRequest> r;
    for (const std::string &v : split(list, ' '))
        r.push_back(counts ? tovi_cli::SizeRequest{true, std::stoll(v), 0} : tovi_cli::SizeRequest{false, 0, std::stod(v)});
    return r;
}

// A five-item reference, each item with both coordinates present; the
// cell of item 3, coordinate 1 is `cell`.
std::string reference_with(const std::string &cell) {
    // The cell is inserted as it stands, so it can be a number, a missing-value mark or text the
    // tool must refuse. The header row keeps the first line from being taken for data, and the
    // third data row is item 3 in the messages.
    return "a,b\n0,0.5\n1,3\n" + cell + ",1\n2,7\n9,4\n";
}

// Takes the table row by row and picks the check by the name of the rule. Rules about plain
// numbers call the linked functions directly; the others write files and run the tool. Files are
// overwritten but not cleared between rows, so a branch must write each file it reads. An ASSERT
// ends the whole test, with the rows after it unchecked, and the trace tells which row was at
// work.
TEST_F(Tool, FollowsTheSharedHostRules) {
    using namespace tovi_cli;
    const std::string emb = "u\n1\n4\n2\n5\n3\n";
    for (const HostRule &r : host_rules()) {
        SCOPED_TRACE(r.rule + " n=" + r.n + " given='" + r.given + "' expected=" + r.expected + " (" + r.why + ")");
        // Rules that do not depend on a number of items leave the field empty, which is read as 0.
        const long long n = r.n.empty() ? 0 : std::stoll(r.n);
        // Tells whether a call throws a Refusal. Any other exception passes through and fails the
        // test, so a crash of another kind does not count as a refusal.
        auto refused = [&](auto &&f) {
            try {
                f();
                return false;
            } catch (const Refusal &) {
                return true;
            }
        };
        if (r.rule == "count_fraction") {
            const double want = std::strtod(r.expected.c_str(), nullptr);
            // The comparison is exact on purpose: a fraction that is off by one bit may be turned
            // back into one neighbour fewer, as 29 / 100 is for 100 items. The second check makes
            // sure that the path of the --k option gives the same fraction.
            EXPECT_EQ(count_to_fraction(std::stoll(r.given), n), want);
            EXPECT_EQ(resolve_sizes(requests(r.given, true), n)[0].fraction, want);
        } else if (r.rule == "default_k") {
            // No request at all makes resolve_sizes fall back to its default, which depends on the
            // number of items.
            EXPECT_EQ(resolve_sizes({}, n)[0].neighbours, std::stoll(r.expected));
        } else if (r.rule == "k" || r.rule == "fractions") {
            const auto asked = requests(r.given, r.rule == "k");
            if (r.expected == "refused") {
                EXPECT_TRUE(refused([&] { resolve_sizes(asked, n); }));
            } else if (r.expected != "ok") {
                // Anything other than "refused" and "ok" is a number: the count of neighbours that
                // the first size must come to.
                EXPECT_EQ(resolve_sizes(asked, n)[0].neighbours, std::stoll(r.expected));
            } else {
                EXPECT_FALSE(refused([&] { resolve_sizes(asked, n); }));
            }
        } else if (r.rule == "items") {
            EXPECT_EQ(refused([&] { check_item_count(n); }), r.expected == "refused");
        } else if (r.rule == "threads") {
            if (r.given == "none") continue;  // Python's None
            const long long got = tovi_thread_count(std::stoll(r.given), std::stoll(r.cores), n);
            // tovi_thread_count does not throw; it returns 0 for a request that is to be refused.
            EXPECT_EQ(got, r.expected == "refused" ? 0 : std::stoll(r.expected));
        } else if (r.rule == "value") {
            write("emb.csv", emb);
            write("ref.csv", reference_with(r.given));
            // The given cell is judged by its effect. The tool runs once with the cell as written
            // and once with what the table says it stands for, either NA or a number in its
            // shortest form, and the two outputs must be the same text.
            const Outcome got = run({"--quiet", "--k", "2", "ref.csv", "emb.csv"});
            if (r.expected == "refused") {
                expect_refusal(got, "(item 3, coordinate 1)", r.given);
                continue;
            }
            write("ref.csv", reference_with(r.expected == "missing" ? "NA" : shortest(std::strtod(r.expected.c_str(), nullptr))));
            const Outcome want = run({"--quiet", "--k", "2", "ref.csv", "emb.csv"});
            ASSERT_EQ(want.status, 0) << want.err;
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_EQ(got.out, want.out);
        } else if (r.rule == "metric_missing") {
            write("emb.csv", emb);
            write("ref.csv", reference_with("NA"));
            const Outcome got = run({"--quiet", "--metric", r.given, "ref.csv", "emb.csv"});
            if (r.expected == "refused")
                expect_refusal(got, "--metric inner cannot take the missing values of ref.csv", r.given);
            else
                EXPECT_EQ(got.status, 0) << got.err;
        } else if (r.rule == "correlation_dims") {
            const int dims = std::stoi(r.given);
            // The embedding gets as many coordinates as the rule says, while the reference has a
            // fixed four, so a warning about few coordinates can come only from the embedding.
            std::string wide;
            for (int i = 0; i < 6; ++i) {
                for (int d = 0; d < dims; ++d) wide += (d ? "," : "") + std::to_string((i * 7 + d * 5) % 11);
                wide += "\n";
            }
            write("ref.csv", "0.5,1,2,3\n1,4,2,3\n2,0,5,1\n3,3,3,0\n0,1,0,4\n7,1,2,2\n");
            write("emb.csv", wide);
            const Outcome got = run({"--no-names", "--metric", "correlation", "ref.csv", "emb.csv"});
            EXPECT_EQ(got.status, 0) << got.err;
            // Correlation over one coordinate is undefined, as a single value has no spread, and
            // over two it can only be +1 or -1. The table names these cases "undefined" and
            // "sign_only", and each must be explained in its own words besides the common warning.
            const bool warned = got.err.find("warning: correlation over the " + r.given + " coordinate") != std::string::npos;
            EXPECT_EQ(warned, r.expected != "none") << got.err;
            if (r.expected == "undefined") {
                EXPECT_NE(got.err.find("is undefined: a row of 1 coordinate"), std::string::npos);
            }
            if (r.expected == "sign_only") {
                EXPECT_NE(got.err.find("any two rows of 2 coordinates correlate at +1 or -1"), std::string::npos);
            }
        } else if (r.rule == "matrix_entry") {
            // |i - j| but the entries given, as text; NA is the tool's missing value.
            std::vector<std::vector<std::string>> m(n, std::vector<std::string>(n));
            // Starts from the matrix of |i - j|, which is symmetric with a zero diagonal and so is
            // acceptable as it is. The entries of the table then spoil single cells.
            for (long long i = 0; i < n; ++i)
                for (long long j = 0; j < n; ++j) m[i][j] = std::to_string(i > j ? i - j : j - i);
            for (const std::string &entry : split(r.given, ';')) {
                const std::vector<std::string> f = split(entry, ' ');
                // An entry is row, column and text, counted from 0 and separated by blanks: "0 2
                // -1" puts -1 in the third cell of the first row. The opposite cell is not changed
                // with it.
                m[std::stoll(f[0])][std::stoll(f[1])] = f[2];
            }
            std::string text, emb_text;
            for (long long i = 0; i < n; ++i) {
                for (long long j = 0; j < n; ++j) text += (j ? "," : "") + m[i][j];
                text += "\n";
                emb_text += std::to_string((i * 5) % 7) + "\n";
            }
            write("ref.csv", text);
            write("emb.csv", emb_text);
            // The scores and the quality measures must accept and refuse the same matrices, so
            // each entry is tried in both modes.
            for (const char *mode : {"", "--quality"}) {
                std::vector<std::string> args{"--quiet", "--k", "1", "--precomputed", "reference", "ref.csv", "emb.csv"};
                if (*mode) args.insert(args.begin(), mode);
                const Outcome got = run(args);
                if (r.expected == "ok") {
                    EXPECT_EQ(got.status, 0) << mode << got.err;
                    continue;
                }
                const std::vector<std::string> at = split(r.expected, ' ');
                // The table counts from 0 and the message from 1. The file has no header and no
                // names column, so the same two numbers are both the line and column in the file
                // and the items in the sentence.
                const long long row = std::stoll(at[1]) + 1, column = std::stoll(at[2]) + 1;
                expect_refusal(got, "ref.csv:" + std::to_string(row) + ":" + std::to_string(column) +
                               ": the dissimilarity of item " + std::to_string(row) + " to item " +
                               std::to_string(column) + " is ", r.given + " " + mode);
            }
        } else if (r.rule == "id_name" || r.rule == "id_values") {
            std::string text, emb_text;
            if (r.rule == "id_name") {
                text = r.given + ",y\n0.3,0.5\n0.1,0.1\n0.2,0.7\n";
                emb_text = "1\n2\n3\n";
            } else {
                const std::vector<std::string> first = split(r.given, ' ');
                for (std::size_t i = 0; i < first.size(); ++i) {
                    text += first[i];
                    // In this rule n is the number of columns. The further columns end in .5, so
                    // that only the first one, taken from the table, can look like whole-numbered
                    // ids.
                    for (long long c = 1; c < n; ++c) text += "," + std::to_string((i * 3 + c) % 5) + ".5";
                    text += "\n";
                    emb_text += std::to_string(i % 2) + "\n";
                }
            }
            write("ref.csv", text);
            write("emb.csv", emb_text);
            const Outcome got = run({"--k", "1", "ref.csv", "emb.csv"});
            ASSERT_EQ(got.status, 0) << got.err;
            const std::string said = r.rule == "id_name" ? "warning: column '" + r.given + "' of ref.csv is named like item ids"
                                                         : "warning: the first column of ref.csv holds strictly increasing";
            EXPECT_EQ(got.err.find(said) != std::string::npos, r.expected == "warning") << got.err;
            // The two warnings, for a column's name and for its values, share these words.
            // Checking them too makes sure that where no warning is expected the other one does
            // not appear either.
            EXPECT_EQ(got.err.find("like item ids") != std::string::npos, r.expected == "warning") << got.err;
        } else if (r.rule == "empty_item") {
            const std::string empty = "1,2\n3,4\nNA,NA\n5,0\n";
            write("ref.csv", r.given == "reference" ? empty : "1,2\n3,4\n7,1\n5,0\n");
            write("emb.csv", r.given == "embedding" ? empty : "1,2\n3,4\n7,1\n5,0\n");
            expect_refusal(run({"ref.csv", "emb.csv"}), (r.given == "reference" ? "ref.csv" : "emb.csv") +
                           std::string(":3: item 3 has no coordinate present"), r.given);
        } else if (r.rule == "labels") {
            const std::vector<std::string> names = split(r.given, ' ');
            const std::string ref = "a,0,1\nb,3,1\nc,1,4\nd,5,5\n";
            // The embedding's rows belong to its names: the same item's
            // coordinates wherever its row stands.
            const std::map<std::string, std::string> row = {{"a", "0.5"}, {"b", "3.5"}, {"c", "1.5"}, {"d", "4"}, {"e", "2"}};
            std::string text;
            for (const std::string &name : names) text += name + "," + row.at(name) + "\n";
            write("ref.csv", ref);
            write("emb.csv", text);
            write("same.csv", "a,0.5\nb,3.5\nc,1.5\nd,4\n");
            // The answer to compare with: the embedding with its names in the reference's order,
            // which needs no matching.
            const Outcome same = run({"--quiet", "--k", "1", "ref.csv", "same.csv"});
            ASSERT_EQ(same.status, 0) << same.err;
            const Outcome plain = run({"--quiet", "--k", "1", "ref.csv", "emb.csv"});
            const Outcome aligned = run({"--quiet", "--align", "--k", "1", "ref.csv", "emb.csv"});
            // Drops the header line, whose column label holds the name of the embedding file and
            // so differs between same.csv and emb.csv. The rows must then agree as text.
            auto body = [](const std::string &out) { return out.substr(out.find('\n')); };
            if (r.expected == "same") {
                EXPECT_EQ(body(plain.out), body(same.out));
                EXPECT_EQ(body(aligned.out), body(same.out));
            } else if (r.expected == "order") {
                expect_refusal(plain, "emb.csv holds the items of ref.csv in another order (line 1 is 'b', where ref.csv has 'a')", "order");
                ASSERT_EQ(aligned.status, 0) << aligned.err;
                EXPECT_EQ(body(aligned.out), body(same.out));
            } else {
                // The expected field is a word, a blank and the name that only one side has. The
                // message must quote that name with and without --align, since aligning can
                // reorder rows but not supply a missing one.
                const std::string name = r.expected.substr(r.expected.find(' ') + 1);
                expect_refusal(plain, "'" + name + "'", "differs");
                expect_refusal(aligned, "'" + name + "'", "differs, --align");
            }
        } else if (r.rule == "pairing") {
            // Five items; a named embedding lists them shuffled.
            const std::vector<std::string> f = split(r.given, ' ');
            write("ref.csv", f[0] == "named" ? "a,0,1\nb,3,1\nc,1,4\nd,5,5\ne,2,0\n" : "0,1\n3,1\n1,4\n5,5\n2,0\n");
            // The embedding's rows stand in the order c, a, e, b, d whether or not they carry
            // names. Pairing by name and pairing by position thus give different scores, and the
            // result shows which of the two took place.
            write("emb.csv", f[1] == "named" ? "c,1.5\na,0.5\ne,2\nb,3.5\nd,4\n" : "1.5\n0.5\n2\n3.5\n4\n");
            write("truth.csv", "a,0.5\nb,3.5\nc,1.5\nd,4\ne,2\n");
            std::vector<std::string> args{"--k", "1", "ref.csv", "emb.csv"};
            if (f[2] == "align") args.insert(args.begin(), "--align");
            const Outcome got = run(args);
            write("ref_plain.csv", "0,1\n3,1\n1,4\n5,5\n2,0\n");
            write("emb_plain.csv", "1.5\n0.5\n2\n3.5\n4\n");
            const Outcome by_position = run({"--quiet", "--k", "1", "ref_plain.csv", "emb_plain.csv"});
            // Only the scores are compared, since the item names and the column labels differ
            // between the named and the plain files.
            auto scores = [](const std::string &out) { return parse_csv(out).scores; };
            const std::vector<std::string> want = split(r.expected, ' ');
            // Some outcomes come with a second word for the side that lacks names. It becomes the
            // file name that the message or warning must contain; outcomes of one word leave this
            // empty.
            const std::string unnamed = want.size() < 2 ? "" : want[1] == "reference" ? "ref.csv" : "emb.csv";
            if (want[0] == "by_name" && f[2] == "align") {
                ASSERT_EQ(got.status, 0) << got.err;
                EXPECT_EQ(scores(got.out), scores(run({"--quiet", "--k", "1", "ref.csv", "truth.csv"}).out));
            } else if (want[0] == "by_name") {
                expect_refusal(got, "in another order", r.given);
            } else if (want[0] == "refused") {
                expect_refusal(got, want[1] == "both" ? "neither ref.csv nor emb.csv has item names"
                                                      : "--align matches rows by item name, but " + unnamed, r.given);
            } else {
                ASSERT_EQ(got.status, 0) << got.err;
                EXPECT_EQ(scores(got.out), scores(by_position.out));
                const bool warned = got.err.find("paired by position") != std::string::npos;
                EXPECT_EQ(warned, want[0] == "warned") << got.err;
                if (want[0] == "warned") {
                    // The warning names the file with names first and then the one without, so
                    // this checks that the two are not swapped.
                    EXPECT_NE(got.err.find("and " + unnamed + " does not"), std::string::npos) << got.err;
                }
            }
        } else if (r.rule == "matrix_labels") {
            // The embedding's distances |p_i - p_j| among items a .. e, as a
            // matrix whose rows and columns stand in the orders given.
            const std::map<std::string, double> at = {{"a", 0.5}, {"b", 3.5}, {"c", 1.5}, {"d", 4}, {"e", 2}, {"f", 9}};
            const std::vector<std::string> parts = split(r.given, '/');
            const std::vector<std::string> rows = split(parts[0], ' '), columns = split(parts[1], ' ');
            // The given field has the row labels, a slash and the column labels; "-" means that a
            // side has none. Such a side is laid out in the order of the other, and the label line
            // or column is left out of the file.
            const std::vector<std::string> &row_items = rows[0] == "-" ? columns : rows;
            const std::vector<std::string> &column_items = columns[0] == "-" ? rows : columns;
            auto matrix = [&](const std::vector<std::string> &down, const std::vector<std::string> &across,
                              bool header, bool names) {
                std::string text;
                if (header) {
                    // With row names the header needs an empty first cell above them: two items a
                    // and b give ",a,b" with names and "a,b" without.
                    for (std::size_t c = 0; c < across.size(); ++c) text += (c || names ? "," : "") + across[c];
                    text += "\n";
                }
                for (const std::string &i : down) {
                    text += names ? i + "," : "";
                    for (std::size_t c = 0; c < across.size(); ++c)
                        text += (c ? "," : "") + shortest(std::fabs(at.at(i) - at.at(across[c])));
                    text += "\n";
                }
                return text;
            };
            const std::vector<std::string> items = {"a", "b", "c", "d", "e"};
            write("ref.csv", "a,0,1\nb,3,1\nc,1,4\nd,5,5\ne,2,0\n");
            write("truth.csv", matrix(items, items, true, true));
            write("emb.csv", matrix(row_items, column_items, columns[0] != "-", rows[0] != "-"));
            // All runs use --align, because the labels may stand in another order than the
            // reference's items. truth.csv is the same matrix in the order a to e, so the scores
            // must agree if rows and columns are both put in their places.
            const std::vector<std::string> options{"--quiet", "--precomputed", "embeddings", "--align", "--k", "1", "ref.csv"};
            std::vector<std::string> args = options, truth = options;
            args.push_back("emb.csv");
            truth.push_back("truth.csv");
            const Outcome got = run(args);
            if (r.expected == "same") {
                ASSERT_EQ(got.status, 0) << got.err;
                const Outcome want = run(truth);
                ASSERT_EQ(want.status, 0) << want.err;
                EXPECT_EQ(parse_csv(got.out).scores, parse_csv(want.out).scores);
            } else {
                // The second word of the expected field is the label that has no partner, and the
                // message must quote it.
                expect_refusal(got, "'" + split(r.expected, ' ')[1] + "'", r.given);
            }
        } else if (r.rule == "matrix_hint" || r.rule == "similarity_hint") {
            // The fixtures of the core's test (0-based i, j).
            std::string text = r.given == "labelled" ? std::string(",a,b,c,d,e").substr(0, 2 * n + 1) + "\n" : "";
            for (long long i = 0; i < n; ++i) {
                if (r.given == "labelled") text += std::string(1, static_cast<char>('a' + i)) + ",";
                for (long long j = 0; j < n; ++j) {
                    // A symmetric matrix with a zero diagonal, which the tool should take for
                    // dissimilarities. The lines below change one property each. For i = 0 and j =
                    // 2 the entry is 4 + 2 % 3 = 6, and as a similarity it becomes 94, below the
                    // 100 on the diagonal.
                    const long long symmetric = i == j ? 0 : (i - j) * (i - j) + (i + j) % 3;
                    long long v = symmetric;
                    if (r.given == "diagonal") v = (i - j) * (i - j) + (i + j) % 3 + 1;
                    // This formula is not symmetric: row 0, column 1 gives 3 + 1 = 4 and row 1,
                    // column 0 gives 5 + 1 = 6. With "labelled" the matching row and column names
                    // must be enough for the hint, and with "square" there are none.
                    if (r.given == "square" || r.given == "labelled") v = (5 * i + 3 * j) % 7 + 1;
                    if (r.given == "similarities") v = 100 - symmetric;
                    if (r.given == "constant") v = 1;
                    text += (j ? "," : "") + std::to_string(v);
                }
                text += "\n";
            }
            std::string emb;
            for (long long i = 0; i < n; ++i) emb += std::to_string((i * 3) % 7) + "\n";
            write("ref.csv", text);
            write("emb.csv", emb);
            // The same tables serve two rules. One reads them as coordinates and looks for the
            // hint that they are a matrix; the other reads them as a matrix and looks for the hint
            // that they hold similarities. In both the run itself must succeed.
            const bool matrix = r.rule == "similarity_hint";
            std::vector<std::string> args{"--k", "1", "ref.csv", "emb.csv"};
            if (matrix) args.insert(args.begin(), {"--precomputed", "reference"});
            const Outcome got = run(args);
            ASSERT_EQ(got.status, 0) << got.err;
            const std::string hint = matrix ? "--precomputed expects dissimilarities" : "--precomputed reference reads it as one";
            EXPECT_EQ(got.err.find(hint) != std::string::npos, r.expected == "warning") << got.err;
        } else if (r.rule == "quality_k" || r.rule == "max_k" || r.rule == "subset" || r.rule == "progress" ||
                   r.rule == "shapes") {
            // Ten items (three for the shapes) with two coordinates and an embedding of one.
            const long long items = n > 0 ? n : 3;
            std::string ref, emb;
            for (long long i = 0; i < items; ++i) {
                ref += std::to_string((i * 7) % 11) + "," + std::to_string((i * 3) % 5) + "\n";
                emb += std::to_string((i * 5) % 13) + "\n";
            }
            write("ref.csv", ref);
            write("emb.csv", emb);
            if (r.rule == "quality_k" || r.rule == "max_k") {
                std::string list;
                for (const std::string &v : split(r.given, ' ')) list += (list.empty() ? "" : ",") + v;
                const Outcome got = run({"--quiet", "--quality", r.rule == "max_k" ? "--max-k" : "--k", list,
                                         "ref.csv", "emb.csv"});
                EXPECT_EQ(got.status != 0, r.expected == "refused") << got.err;
            } else if (r.rule == "subset") {
                std::string listed;  // 1-based positions
                for (const std::string &v : split(r.given, ' ')) listed += std::to_string(std::stoll(v) + 1) + "\n";
                write("items.txt", listed);
                // A list of items has to be judged alike for the scores and for the quality
                // measures.
                for (const bool quality : {false, true}) {
                    std::vector<std::string> args{"--quiet", "--k", "2", "--items", "items.txt", "ref.csv", "emb.csv"};
                    if (quality) args.insert(args.begin(), "--quality");
                    const Outcome got = run(args);
                    EXPECT_EQ(got.status != 0, r.expected == "refused") << (quality ? "--quality " : "") << got.err;
                }
            } else if (r.rule == "progress") {
                std::vector<std::string> args{"--progress", "--k", "2", "ref.csv", "emb.csv"};
                if (r.given == "quality") args.insert(args.begin(), "--quality");
                const Outcome got = run(args);
                ASSERT_EQ(got.status, 0) << got.err;
                EXPECT_NE(got.err.find(std::to_string(n) + "/" + std::to_string(n) + " items"), std::string::npos)
                    << got.err;
            } else {
                // The columns the tool writes: one per curve after K, one per
                // measure and size after the item; the sums stay inside.
                const Outcome got = run({"--quiet", "--quality", "--k", "1", "--curves", "curves.csv", "ref.csv",
                                         "emb.csv"});
                ASSERT_EQ(got.status, 0) << got.err;
                std::ifstream in(path("curves.csv"));
                std::string header;
                std::getline(in, header);
                // The first column, K or the item, is not counted in either file. The case left
                // over does not show in the output at all and is checked against the constant of
                // the library's header.
                const std::size_t columns = r.given == "curves"     ? split(header, ',').size() - 1
                                            : r.given == "per_item" ? split(got.out.substr(0, got.out.find('\n')), ',').size() - 1
                                                                    : static_cast<std::size_t>(TOVI_QUALITY_SUMS);
                EXPECT_EQ(columns, std::stoul(r.expected));
            }
        } else if (r.rule == "quality_items") {
            // The tool reads these limits from the rules it links.
            EXPECT_EQ(n < tovi_min_items(TOVI_FOR_QUALITY) || n > tovi_quality_max_items(), r.expected == "refused");
            if (n <= 3) {
                std::string ref;
                for (long long i = 0; i < n; ++i) ref += std::to_string(i) + "," + std::to_string(i * i) + "\n";
                write("ref.csv", ref);
                const Outcome got = run({"--quiet", "--quality", "--k", "1", "ref.csv", "ref.csv"});
                EXPECT_EQ(got.status != 0, r.expected == "refused") << got.err;
            }
        } else if (r.rule == "sample_draw" || r.rule == "sample_size") {
            // The tool's sample: its rows are the drawn items, by 1-based
            // position; the score takes 1 item, the curves 2.
            std::istringstream given(r.given);
            // The two rules order their fields differently: a size rule gives the purpose and the
            // sample size, a draw rule the sample size and the seed. The seed stays at 1 where the
            // rule has none.
            std::string purpose, m, seed = "1";
            if (r.rule == "sample_size") given >> purpose >> m;
            else given >> m >> seed;
            if (n > 1000) continue;  // the draw of large n is the module's own test
            std::string ref;
            for (long long i = 0; i < n; ++i) ref += std::to_string(i) + "," + std::to_string((i * 7) % 11) + "\n";
            write("ref.csv", ref);
            std::vector<std::string> args{"--quiet", "--no-names", "--k", "1", "--sample", m, "--seed", seed, "ref.csv", "ref.csv"};
            if (purpose == "quality") args.insert(args.begin(), {"--quality", "--curves", "curves.csv"});
            const Outcome got = run(args);
            if (r.rule == "sample_size") {
                EXPECT_EQ(got.status != 0, r.expected == "refused") << got.err;
                // Below 1 the options' parser refuses first ("--sample 0 is below 1").
                if (r.expected == "refused" && purpose == "quality") {
                    EXPECT_NE(got.err.find("--sample: a sample of " + m + " items"), std::string::npos) << got.err;
                }
            } else {
                ASSERT_EQ(got.status, 0) << got.err;
                std::string drawn;
                const std::vector<std::string> lines = split(got.out, '\n');
                for (std::size_t l = 1; l < lines.size(); ++l)
                    drawn += (drawn.empty() ? "" : " ") + std::to_string(std::stoll(split(lines[l], ',')[0]) - 1);
                EXPECT_EQ(drawn, r.expected);
            }
        } else if (r.rule == "shepard_pairs") {
            write("ref.csv", "0,1\n1,0\n2,2\n");
            std::vector<std::string> args{"--quiet", "--shepard", "ref.csv", "ref.csv"};
            // The option goes in after --quiet and --shepard and before the files. For "default"
            // nothing is passed, so the run uses the library's own limit, whose value is checked
            // below.
            if (r.given != "default") args.insert(args.begin() + 2, {"--max-pairs", r.given});
            const Outcome got = run(args);
            EXPECT_EQ(got.status != 0, r.expected == "refused") << r.given << ": " << got.err;
            if (r.given == "default") {
                EXPECT_EQ(tovi_shepard_default_max_pairs(), std::stoll(r.expected));
            }
        } else if (r.rule == "class_labels") {
            std::string ref, emb, labels;
            for (long long i = 0; i < n; ++i) {
                ref += std::to_string((i * 7) % 11) + "," + std::to_string((i * 3) % 5) + "\n";
                emb += std::to_string((i * 5) % 13) + "\n";
            }
            for (const std::string &label : split(r.given, ' ')) labels += label + "\n";
            write("ref.csv", ref);
            write("emb.csv", emb);
            write("labels.txt", labels);
            // Run without --quiet, because the warning about unlabelled items is part of what is
            // checked.
            const Outcome got = run({"--quality", "--labels", "labels.txt", "ref.csv", "emb.csv"});
            if (r.expected == "refused") {
                expect_refusal(got, "labels no item", "no label");
            } else {
                ASSERT_EQ(got.status, 0) << got.err;
                // The number after the blank is how many items have a label. With 10 items of
                // which 8 are labelled the warning must begin "2 of 10"; with all labelled there
                // must be none.
                const long long labelled = std::stoll(r.expected.substr(r.expected.find(' ') + 1));
                const std::string warning = std::to_string(n - labelled) + " of " + std::to_string(n) + " items have no label";
                EXPECT_EQ(got.err.find(warning) != std::string::npos, labelled < n) << got.err;
            }
        } else if (r.rule == "request") {
            EXPECT_EQ(testing_support::request_verdict(n, r.given), r.expected);
        } else if (r.rule == "plotly_js") {
            // Two copies told apart by their text; a missing one is named but absent.
            write("named.js", "/* the named copy */");
            write("variable.js", "/* the variable's copy */");
            write("ref.csv", "0,0\n1,0\n0,2\n3,1\n");
            write("emb.csv", "0\n1\n2\n3\n");
            const std::vector<std::string> given = split(r.given, ' ');
            // The rule lists what is present, in words, and each word adds one option, variable or
            // file name to the run. The files of the missing kind are named but never written.
            auto has = [&](const char *w) { return std::find(given.begin(), given.end(), w) != given.end(); };
            std::vector<std::string> args{"--quiet", "--report", "page.html", "--k", "1"}, env;
            if (has("named")) args.insert(args.end(), {"--plotly-js", "named.js"});
            if (has("named_missing")) args.insert(args.end(), {"--plotly-js", "absent.js"});
            if (has("variable")) env.push_back("TOVI_PLOTLY_JS=" + path("variable.js").string());
            if (has("variable_missing")) env.push_back("TOVI_PLOTLY_JS=" + path("absent.js").string());
            if (has("empty_variable")) env.push_back("TOVI_PLOTLY_JS=");
            args.insert(args.end(), {"ref.csv", "emb.csv"});
            const Outcome got = run(args, env);
            bool system_copy = false;
            // Whether the machine has a copy in one of the places the tool searches; the list ends
            // with a null pointer. A rule that expects a search ends in a report or in a refusal
            // depending on this, so the test has to find out first.
            for (int i = 0; const char *p = tovi_plotly_js_system_path(i); ++i) system_copy = system_copy || fs::is_regular_file(p);
            if (r.expected == "refused") {
                expect_refusal(got, has("named_missing") ? "--plotly-js absent.js is not a file" : "TOVI_PLOTLY_JS=", r.given);
            } else if (r.expected == "searched" && !system_copy) {
                expect_refusal(got, "--report needs plotly.js and found none", r.given);
            } else {
                ASSERT_EQ(got.status, 0) << got.err;
                const std::string page = slurp(path("page.html"));
                // The script's text is part of the page, so the mark in each copy shows which one
                // was used. If the search found a system copy, neither mark may be there.
                EXPECT_EQ(page.find("the named copy") != std::string::npos, r.expected == "named");
                EXPECT_EQ(page.find("the variable's copy") != std::string::npos, r.expected == "variable");
            }
        } else {
            // A rule added to the shared table fails here until this test has a branch for it, and
            // is not passed over in silence.
            ADD_FAILURE() << "a rule this host does not know: " << r.rule;
        }
    }
}

// The command line's own part of the contract: what it says it read, the
// labels of its columns, and where it may write.
TEST_F(Tool, TellsWhatItReadAndLabelsColumnsApart) {
    write("ref.csv", "name,x,y\np,0,1\nq,3,1\nr,1,4\ns,5,5\n");
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    write("a/emb.csv", "0.5\n3.5\n1.5\n4\n");
    // The first column counts 1 to 4, which looks like item ids and brings the warning, while
    // a/emb.csv has a single coordinate and no such column.
    write("b/emb.csv", "1,0.5\n2,3.5\n3,1.5\n4,4\n");
    const Outcome r = run({"--k", "1", "ref.csv", "a/emb.csv", "b/emb.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of standard error is compared, so the order of the lines counts as well: each file
    // is described as it is taken up, followed by the warnings about it.
    EXPECT_EQ(r.err,
              "tovi: ref.csv: 4 items, 2 coordinates, item names in the first column, a header row\n"
              "tovi: a/emb.csv: 4 items, 1 coordinate, no item names, no header row\n"
              "tovi: warning: ref.csv names its items and a/emb.csv does not: their rows are paired by position, "
              "row i with row i (name the items in a/emb.csv to match them by name)\n"
              "tovi: b/emb.csv: 4 items, 2 coordinates, no item names, no header row\n"
              "tovi: warning: the first column of b/emb.csv holds strictly increasing whole numbers, like item ids, "
              "and is read as a coordinate (--names reads it as item names, --no-names keeps it as a coordinate "
              "without this warning)\n"
              "tovi: warning: ref.csv names its items and b/emb.csv does not: their rows are paired by position, "
              "row i with row i (name the items in b/emb.csv to match them by name)\n");
    // Both embeddings are called emb.csv, so their labels keep the folder to tell the columns
    // apart. Elsewhere the file's name alone is used.
    EXPECT_TRUE(r.out.starts_with("name,a/emb.csv:k=1,b/emb.csv:k=1\np,")) << r.out;
    // A matrix without row names is named by its header.
    write("m.csv", "p,q,r,s\n0,1,2,3\n1,0,1,2\n2,1,0,1\n3,2,1,0\n");
    const Outcome m = run({"--k", "1", "--precomputed", "embeddings", "ref.csv", "m.csv"});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.err.find("tovi: m.csv: 4 items, 4 coordinates, item names in the header row, a header row\n"),
              std::string::npos) << m.err;
    // --quiet says nothing; --no-names silences the warning.
    EXPECT_EQ(run({"--quiet", "ref.csv", "b/emb.csv"}).err, "");
    EXPECT_EQ(run({"--no-names", "ref.csv", "b/emb.csv"}).err.find("warning"), std::string::npos);
    // The same file twice is one column twice.
    expect_refusal(run({"ref.csv", "a/emb.csv", "a/emb.csv"}), "the embedding a/emb.csv is given twice", "twice");
    // The same count given twice would make two columns with one meaning, and is refused like the
    // embedding given twice.
    expect_refusal(run({"--k", "2,2", "ref.csv", "a/emb.csv"}), "sizes k=2 and k=2 both take 2 neighbours", "k twice");
}

// What is scored as asked, with a warning of what the files look like: one
// named side paired by position, a matrix read as coordinates, similarities
// read as dissimilarities.
TEST_F(Tool, WarnsOfWhatTheFilesLookLike) {
    write("plain.csv", "0,1,2\n1,0,3\n2,3,0\n");
    write("named.csv", "c,1.5\na,0.5\nb,3.5\n");
    write("labelled.csv", ",a,b,c\na,1,2,3\nb,3,1,2\nc,2,3,1\n");
    write("similar.csv", "9,1,2\n1,9,3\n2,3,9\n");
    const struct {
        std::vector<std::string> args;
        const char *fragment;
    } cases[] = {
        {{"plain.csv", "named.csv"}, "named.csv names its items and plain.csv does not: their rows are paired by position"},
        {{"--quality", "--k", "1", "named.csv", "plain.csv"}, "and plain.csv does not: their rows are paired by position"},
        {{"--align", "labelled.csv", "named.csv"},
         "labelled.csv is read as 3 items of 3 coordinates, but it looks like a matrix of dissimilarities (its "
         "column labels are its row names): --precomputed reference reads it as one"},
        {{"named.csv", "plain.csv"}, "(square, symmetric, with a zero diagonal): --precomputed embeddings reads it as one"},
        {{"--precomputed", "reference", "similar.csv", "plain.csv"},
         "the diagonal of similar.csv is the largest entry of every row, as in similarities: --precomputed expects "
         "dissimilarities"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"--k", "1"};
        // The case that scores quality brings its own --k behind --quality, so the common sizes
        // are dropped for it.
        if (c.args[0] == "--quality") args.clear();
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << c.fragment << ": " << r.err;
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        // The same call with --quiet must still do its work but say nothing, warnings included.
        args.insert(args.begin(), "--quiet");
        EXPECT_EQ(run(args).err, "") << c.fragment;
    }
}

// The tool replaces files, so an output that is also an input or another output would destroy
// data. The first table tries this through other spellings, symbolic links, hard links and a link
// whose target does not exist yet; the later parts write to a device, through links, to a FIFO and
// over files with given permissions.
TEST_F(Tool, WritesOutputOnlyWhereItIsSafe) {
    const std::string ref = "1,2\n3,4\n5,6\n7,1\n";
    write("ref.csv", ref);
    write("emb.csv", "1\n2\n3\n5\n");
    // The results on standard output, as the text that each other way of writing must reproduce.
    const Outcome direct = run({"--quiet", "--k", "1", "ref.csv", "emb.csv"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    fs::create_directories(path("real"));
    fs::create_symlink("ref.csv", path("ref-link.csv"));
    fs::create_hard_link(path("ref.csv"), path("ref-hard.csv"));
    write("items.txt", "2\n1\n");
    write("old.csv", "old\n");
    fs::create_hard_link(path("old.csv"), path("old-hard.csv"));
    fs::create_symlink("old.csv", path("old-link.csv"));
    fs::create_symlink("real/none.csv", path("none-link.csv"));
    const auto before = files();

    // Every output against every input and every other output, refused
    // before anything is read (absent.csv would be refused otherwise).
    const std::vector<std::string> quality{"--quality", "--k", "1"};
    const struct {
        const char *what;
        std::string output;
        const char *fragment;  // empty: accepted
        std::vector<std::string> options = {};
        // Many cases name a reference that does not exist. Were the inputs opened first, the
        // message would be about that file, so the expected text also shows that the outputs are
        // checked earlier.
        std::string reference = "ref.csv";
        std::vector<std::string> env = {};
    } cases[] = {
        {"the reference itself", "ref.csv", "cannot write ref.csv: it is an input file (--output and REFERENCE"},
        {"the embedding by another name", "./emb.csv",
         "cannot write ./emb.csv: it is the input file emb.csv (--output and EMBEDDING name the same file)"},
        {"a link to an input", "ref-link.csv", "it is the input file ref.csv"},
        {"a hard link to an input", "ref-hard.csv", "it is the input file ref.csv"},
        {"the --items list", "items.txt", "cannot write items.txt: it is an input file (--output and --items",
         {"--items", "items.txt"}},
        {"the --items list by another name", "./items.txt", "it is the input file items.txt (--output and --items",
         {"--items", "items.txt"}},
        {"the --module", "lib.so", "cannot write lib.so: it is the input file ./lib.so (--output and --module",
         {"--module", "./lib.so"}, "absent.csv"},
        {"the module of TOVI_MODULE", "lib.so", "cannot write lib.so: it is the input file ./lib.so (--output and TOVI_MODULE",
         {}, "absent.csv", {"TOVI_MODULE=./lib.so"}},
        {"--curves onto -o", "new.csv", "cannot write new.csv: it is also an output file (--curves and --output",
         {"--curves", "new.csv"}, "absent.csv"},
        {"--curves ./F onto -o F", "new.csv", "cannot write ./new.csv: it is the output file new.csv (--curves and --output",
         {"--curves", "./new.csv"}, "absent.csv"},
        {"--curves onto a hard link of -o", "old.csv", "cannot write old-hard.csv: it is the output file old.csv",
         {"--curves", "old-hard.csv"}, "absent.csv"},
        {"--curves onto a link to -o", "old.csv", "cannot write old-link.csv: it is the output file old.csv",
         {"--curves", "old-link.csv"}, "absent.csv"},
        {"--curves onto a link's missing target", "none-link.csv",
         "cannot write real/none.csv: it is the output file none-link.csv (--curves and --output",
         {"--curves", "real/none.csv"}, "absent.csv"},
        {"--curves onto an input", "new.csv", "cannot write emb.csv: it is an input file (--curves and EMBEDDING",
         {"--curves", "emb.csv"}, "absent.csv"},
        {"--curves and the results on standard output", "-",
         "--curves - and --output would both write to standard output", {"--curves", "-"}},
        {"standard output", "-", ""},
        {"the null device", "/dev/null", ""},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"--quiet", "--k", "1", "-o", c.output};
        // --curves belongs to the quality measures, so such cases get --quality and its size added
        // in front.
        if (!c.options.empty() && c.options[0] == "--curves") args.insert(args.end(), quality.begin(), quality.end());
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {c.reference, "emb.csv"});
        const Outcome r = run(args, c.env);
        if (*c.fragment) {
            expect_refusal(r, c.fragment, c.what);
        } else {
            EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        }
        // Refused and accepted cases alike must leave the list of names as it was: the accepted
        // ones write to standard output or to the null device and make no file here.
        EXPECT_EQ(files(), before) << c.what << ": a file made or lost";
    }
    EXPECT_EQ(slurp(path("ref.csv")), ref);
    EXPECT_EQ(slurp(path("items.txt")), "2\n1\n");
    EXPECT_EQ(slurp(path("old.csv")), "old\n");
    expect_refusal(run({"--quality", "--curves", "-", "ref.csv", "emb.csv"}),
                   "--curves - and the results (no --output) would both write to standard output", "no -o");
    for (const char *name : {"items.txt", "old.csv", "old-hard.csv", "old-link.csv", "none-link.csv"})
        fs::remove(path(name));
    EXPECT_EQ(run({"--quiet", "--k", "1", "-o", "-", "ref.csv", "emb.csv"}).out, direct.out);
    struct stat null_device;
    ASSERT_EQ(stat("/dev/null", &null_device), 0);
    // Moving a finished temporary file over /dev/null would turn the device into a plain file. The
    // check that it is still a character device rules that out.
    EXPECT_TRUE(S_ISCHR(null_device.st_mode)) << "/dev/null was replaced";

    // Through a symbolic link, its target is replaced and the link stays.
    write("real/out.csv", "old\n");
    fs::create_symlink("real/out.csv", path("out-link.csv"));
    // The target of this link does not exist, so the tool has to create real/new.csv and leave the
    // link pointing to it.
    fs::create_symlink("real/new.csv", path("dangling.csv"));
    for (const char *link : {"out-link.csv", "dangling.csv"}) {
        const Outcome r = run({"--quiet", "--k", "1", "-o", link, "ref.csv", "emb.csv"});
        ASSERT_EQ(r.status, 0) << link << ": " << r.err;
        EXPECT_TRUE(fs::is_symlink(path(link))) << link;
        EXPECT_EQ(slurp(path(link)), direct.out) << link;
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"dangling.csv", "emb.csv", "out-link.csv", "real", "ref-hard.csv",
                                                 "ref-link.csv", "ref.csv"}));

    // A FIFO gets the output as it is made, and stays a FIFO.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string piped;
    // Opening a FIFO blocks until the other end is opened too, so the reader needs its own thread
    // and has to be started before the tool. piped may be looked at only after the join.
    std::thread reader([&] { piped = slurp(path("pipe")); });
    const Outcome fifo = run({"--quiet", "--k", "1", "-o", "pipe", "ref.csv", "emb.csv"});
    reader.join();
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(piped, direct.out);
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
    fs::remove(path("pipe"));

    // A read-only file keeps its protection; a writable one keeps its mode.
    write("locked.csv", "keep\n");
    fs::permissions(path("locked.csv"), fs::perms::owner_read | fs::perms::group_read);
    expect_refusal(run({"--quiet", "-o", "locked.csv", "ref.csv", "emb.csv"}), "cannot write locked.csv: it is read-only",
                   "read-only");
    EXPECT_EQ(slurp(path("locked.csv")), "keep\n");
    write("shared.csv", "old\n");
    // Mode 0660 differs from what a usual umask gives a new file, so finding it again afterwards
    // shows that the mode of the old file was carried over to the new one.
    fs::permissions(path("shared.csv"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write);
    ASSERT_EQ(run({"--quiet", "-o", "shared.csv", "ref.csv", "emb.csv"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path("shared.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// A signal ends the run without a temporary file left behind, and one that
// the caller ignores (nohup) is not taken over.
TEST_F(Tool, SignalsLeaveNoTemporaryFile) {
    // Big enough to be still running when the signal comes.
    std::string big;
    for (int i = 0; i < 6000; ++i)
        big += std::to_string(i % 97) + "," + std::to_string((i * 31) % 89) + "," + std::to_string((i * 7) % 83) + "\n";
    write("ref.csv", big);
    const std::vector<std::string> score{"--quiet", "--jobs", "1", "--no-names", "-o", "out.csv", "ref.csv", "ref.csv"};
    const std::vector<std::string> quality{"--quiet", "--jobs", "1", "--no-names", "--quality", "--curves", "curves.csv",
                                           "-o", "out.csv", "ref.csv", "ref.csv"};
    const struct {
        const std::vector<std::string> &args;
        // One temporary file is expected for each output: one for the scores alone, two when the
        // curves are written as well.
        std::size_t temporaries;
        int sig;
    } runs[] = {{score, 1, SIGQUIT}, {score, 1, SIGTERM}, {score, 1, SIGHUP},
                {quality, 2, SIGINT}, {quality, 2, SIGTERM}, {quality, 2, SIGHUP}};
    for (const auto &c : runs) {
        const pid_t pid = start(c.args);
        ASSERT_GT(pid, 0);
        // Wait for the temporary files: the run has begun.
        for (int tries = 0; tries < 500 && files().size() < 1 + c.temporaries; ++tries) usleep(2000);
        // The reference and the temporary files, and nothing else. The loop above gives the tool
        // up to 500 waits of 2 ms; if the files do not show by then, this fails and not the checks
        // after the signal.
        EXPECT_EQ(files().size(), 1 + c.temporaries) << c.args[4] << ", signal " << c.sig;
        usleep(50000);
        kill(pid, c.sig);
        int status = 0;
        waitpid(pid, &status, 0);
        // The tool has to end by the signal itself and not by an exit status after cleaning up, so
        // that a shell or script that started it can see what ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.args[4] << ", signal " << c.sig;
        EXPECT_EQ(files(), std::vector<std::string>{"ref.csv"}) << c.args[4] << ", signal " << c.sig;
    }
}

TEST_F(Tool, KeepsAnIgnoredHangup) {
    std::string big;
    for (int i = 0; i < 3000; ++i) big += std::to_string(i % 97) + "," + std::to_string((i * 31) % 89) + "\n";
    write("ref.csv", big);
    // As nohup starts it: SIGHUP ignored, which the child inherits.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored in a program started from here, unlike a handler, which is
    // reset. The old handling is put back right after the start, so that the test process ignores
    // the hang-up only for that moment.
    sigaction(SIGHUP, &ignore, &old);
    const pid_t pid = start({"--quiet", "--jobs", "1", "--no-names", "-o", "out.csv", "ref.csv", "ref.csv"});
    sigaction(SIGHUP, &old, nullptr);
    ASSERT_GT(pid, 0);
    for (int tries = 0; tries < 500 && files().size() < 2; ++tries) usleep(2000);
    kill(pid, SIGHUP);
    int status = 0;
    waitpid(pid, &status, 0);
    // The run must go on to its normal end after the signal, with out.csv in place. Had the tool
    // installed its own handler without looking at the inherited state, it would have ended here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(files(), (std::vector<std::string>{"out.csv", "ref.csv"}));
}

// Matrices of dissimilarities and the metrics beyond qtovi's. A matrix of
// the exact squared distances of whole-numbered coordinates holds the
// module's own entries, ties included, so it must give the coordinates'
// output; the other metrics are held to the plain reference's scores.
TEST_F(Tool, MetricsAndMatricesOfDissimilarities) {
    const int n = 24, xdim = 3, ydim = 2;
    std::vector<double> x(n * xdim), y(n * ydim);
    std::string xtext, ytext, dx = ",", dy;
    // The header begins with an empty cell, above the column of row names, and goes on with i0 to
    // i23.
    for (int i = 0; i < n; ++i) dx += "i" + std::to_string(i) + (i + 1 < n ? "," : "\n");
    for (int i = 0; i < n; ++i) {
        // Whole numbers from -5 to 5. Their squared distances are small whole numbers that a
        // double holds exactly, so the matrix has the same ties as the coordinates and no rounding
        // can break one.
        for (int d = 0; d < xdim; ++d) x[i + d * n] = (i * 7 + d * 5) % 11 - 5;
        for (int d = 0; d < ydim; ++d) y[i + d * n] = (i * 3 + d * 4) % 7;
        for (int d = 0; d < xdim; ++d) xtext += tovi_cli::shortest(x[i + d * n]) + (d + 1 < xdim ? "," : "\n");
        for (int d = 0; d < ydim; ++d) ytext += tovi_cli::shortest(y[i + d * n]) + (d + 1 < ydim ? "," : "\n");
    }
    auto squared = [&](const std::vector<double> &m, int dim, int i, int j) {
        double s = 0;
        for (int d = 0; d < dim; ++d) s += (m[i + d * n] - m[j + d * n]) * (m[i + d * n] - m[j + d * n]);
        return s;
    };
    for (int i = 0; i < n; ++i) {
        dx += "i" + std::to_string(i);
        for (int j = 0; j < n; ++j) {
            dx += "," + tovi_cli::shortest(squared(x, xdim, i, j));
            dy += tovi_cli::shortest(squared(y, ydim, i, j)) + (j + 1 < n ? "," : "\n");
        }
        dx += "\n";
    }
    write("x.csv", xtext);
    write("y.csv", ytext);
    write("dx.csv", dx);  // a header row and a names column
    write("dy.csv", dy);  // neither
    const std::vector<std::string> sizes = {"--k", "2,5", "--neighbours", "both"};
    // Puts the common sizes in front of the arguments and returns just the scores, since the
    // column labels differ with the file names. A failed run is recorded here and its output is
    // still parsed.
    auto scores = [&](std::vector<std::string> args) {
        args.insert(args.begin(), sizes.begin(), sizes.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return parse_csv(r.out).scores;
    };
    const std::vector<double> coordinates = scores({"x.csv", "y.csv"});
    // Replacing both sides, only the reference or only the embedding by its matrix must not change
    // a single score.
    EXPECT_EQ(scores({"--precomputed", "both", "dx.csv", "dy.csv"}), coordinates);
    EXPECT_EQ(scores({"--precomputed", "reference", "dx.csv", "y.csv"}), coordinates);
    EXPECT_EQ(scores({"--precomputed", "embeddings", "x.csv", "dy.csv"}), coordinates);

    // Chebyshev distances given as matrices rank as the coordinates do.
    auto largest = [&](const std::vector<double> &m, int dim, int i, int j) {
        double d = 0;
        for (int c = 0; c < dim; ++c) d = std::max(d, std::fabs(m[i + c * n] - m[j + c * n]));
        return d;
    };
    std::string cx, cy;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cx += tovi_cli::shortest(largest(x, xdim, i, j)) + (j + 1 < n ? "," : "\n");
            cy += tovi_cli::shortest(largest(y, ydim, i, j)) + (j + 1 < n ? "," : "\n");
        }
    write("cx.csv", cx);
    write("cy.csv", cy);
    EXPECT_EQ(scores({"--precomputed", "both", "cx.csv", "cy.csv"}),
              scores({"--metric", "chebyshev", "x.csv", "y.csv"}));

    // The reference implementation takes fractions, so the counts 2 and 5 of --k are converted in
    // the same way as the tool does it.
    const double k2 = tovi_cli::count_to_fraction(2, n), k5 = tovi_cli::count_to_fraction(5, n);
    const struct {
        std::vector<std::string> args;
        int xmetric, ymetric;
    } metric_cases[] = {
        {{"--metric", "cosine"}, TOVI_COSINE, TOVI_COSINE},
        {{"--metric", "manhattan", "--embedding-metric", "euclidean"}, TOVI_MANHATTAN, TOVI_EUCLIDEAN},
        {{"--metric", "correlation", "--embedding-metric", "cosine"}, TOVI_CORRELATION, TOVI_COSINE},
        {{"--metric", "chebyshev", "--embedding-metric", "manhattan"}, TOVI_CHEBYSHEV, TOVI_MANHATTAN},
    };
    for (const auto &c : metric_cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"x.csv", "y.csv"});
        const reference::Side xs{TOVI_COORDINATES, xdim, c.xmetric, x}, ys{TOVI_COORDINATES, ydim, c.ymetric, y};
        // The final 3 selects both kinds of neighbours, to match --neighbours both in the common
        // sizes. The two lists of scores run over near and far and both sizes in the same order,
        // so they can be compared to the bit.
        EXPECT_EQ(testing_support::first_difference(scores(args), reference::score(xs, ys, n, 1, {k2, k5}, 3)), -1)
            << c.args[1];
    }

    std::string wrong_names = dx, holed = dy;
    // The leading newline makes this match the name of the first row and not the label in the
    // header. The column i0 then has no row of that name, which is what the message must say.
    wrong_names.replace(wrong_names.find("\ni0,"), 4, "\nzz,");
    holed.replace(0, 1, "NA");  // item 0's own entry
    write("wrong_names.csv", wrong_names);
    write("holed.csv", holed);
    const struct {
        std::vector<std::string> args;
        const char *fragment;
    } refusals[] = {
        {{"--precomputed", "both", "x.csv", "dy.csv"},
         "x.csv is read as a matrix of dissimilarities (--precomputed) but has 24 rows of 3 values"},
        {{"--precomputed", "embeddings", "x.csv", "holed.csv"}, "holed.csv:1:1: the dissimilarity of item 1 to item 1 is missing"},
        {{"--metric", "hamming", "x.csv", "y.csv"}, "--metric must be euclidean|sqeuclidean|correlation|inner|"
                                                     "cosine|manhattan|chebyshev, not 'hamming'"},
        {{"--embedding-metric", "cos", "x.csv", "y.csv"}, "--embedding-metric must be euclidean|"},
        {{"--precomputed", "all", "x.csv", "y.csv"}, "--precomputed must be reference|embeddings|both, not 'all'"},
        {{"--precomputed", "both", "dx.csv", "wrong_names.csv"},
         "wrong_names.csv: the column 'i0' is not among the row names"},
    };
    for (const auto &c : refusals) expect_refusal(run(c.args), c.fragment, c.args[1]);
}

}  // namespace
