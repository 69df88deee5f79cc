/*
 * Checks how delimited text becomes a Table: the layout that is detected, the exact values, and
 * the refusals with their messages. Nearly all cases are literal strings passed through parse(),
 * which runs the parser without a file; tables of cases give the text, the options and the
 * expected outcome. A refusal is a thrown Refusal whose text starts with the file name and, where
 * it applies, line and field. The last test also reads from a pipe fed by a second thread, to show
 * that reading stops at the item limit and not at the end of the input.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "error.h"
#include "table_reader.h"

namespace tovi_cli {
namespace {

using namespace std::string_literals;

// The fixed name "t.csv" is what the expected messages below begin with.
Table parse(const std::string &text, ReadOptions options = {}) { return parse_table(text, "t.csv", options); }

// What detection makes of the layouts that common writers produce.
TEST(TableReader, DetectsLayout) {
    // Values are expected column by column: the text "1,2" over "3,4" gives 1, 3, 2, 4. Names are
    // empty when no names column is found, and that column is not counted in cols.
    const struct {
        const char *what;
        std::string text;
        // The members are, in order, the separator, whether there is a header and whether there is
        // a names column; empty braces leave all three to detection.
        ReadOptions options;
        long long rows, cols;
        bool header;
        std::vector<std::string> names;
        std::vector<double> values;  // column-major
    } cases[] = {
        {"bare CSV", "1,2\n3,4\n", {}, 2, 2, false, {}, {1, 3, 2, 4}},
        {"header", "a,b\n1,2\n3,4\n", {}, 2, 2, true, {}, {1, 3, 2, 4}},
        {"header and names", "id,a,b\nu,1,2\nv,3,4\n", {}, 2, 2, true, {"u", "v"}, {1, 3, 2, 4}},
        {"names, no header", "u,1,2\nv,3,4\n", {}, 2, 2, false, {"u", "v"}, {1, 3, 2, 4}},
        {"one column with header", "x\n1\n2\n", {}, 2, 1, true, {}, {1, 2}},
        {"names forced, numeric labels", "id,1,2\nu,3,4\n", {Separator::detect, Choice::detect, Choice::yes}, 2, 2,
         false, {"id", "u"}, {1, 3, 2, 4}},
        {"R write.csv", "\"\",\"V1\",\"V2\"\n\"1\",1,2\n\"2\",3,4\n", {}, 2, 2, true, {"1", "2"}, {1, 3, 2, 4}},
        {"R write.table: header one short", "\"V1\" \"V2\"\n\"1\" 1 2\n\"2\" 3 4\n", {}, 2, 2, true, {"1", "2"},
         {1, 3, 2, 4}},
        {"pandas unnamed frame", ",0,1\n0,1,2\n1,3,4\n", {}, 2, 2, true, {"0", "1"}, {1, 3, 2, 4}},
        {"TSV with spaces in names", "name\tx\ty\na b\t1\t2\nc d\t3\t4\n", {}, 2, 2, true, {"a b", "c d"},
         {1, 3, 2, 4}},
        {"semicolons", "1;2\n3;4\n", {}, 2, 2, false, {}, {1, 3, 2, 4}},
        {"runs of blanks", "  1   2  5\n3\t4 \t6  \n", {}, 2, 3, false, {}, {1, 3, 2, 4, 5, 6}},
        {"CRLF, BOM, blanks around fields, trailing blank lines", "\xEF\xBB\xBFx, y\r\n 1 , 2\r\n3,4\r\n\r\n\n", {},
         2, 2, true, {}, {1, 3, 2, 4}},
        {"no final newline, one column", "5\n6", {}, 2, 1, false, {}, {5, 6}},
        {"quoted name with comma and quote", "\"a, \"\"b\"\"\",1\nc,2\n", {}, 2, 1, false, {"a, \"b\"", "c"}, {1, 2}},
        {"numeric header forced", "1,2\n3,4\n5,6\n", {Separator::detect, Choice::yes, Choice::detect}, 2, 2, true, {},
         {3, 5, 4, 6}},
        {"names forced", "1,2,3\n4,5,6\n", {Separator::detect, Choice::detect, Choice::yes}, 2, 2, false, {"1", "4"},
         {2, 5, 3, 6}},
        {"separator forced", "a,b;c\n1;2\n", {Separator::semicolon, Choice::detect, Choice::detect}, 1, 2, true, {},
         {1, 2}},
        {"signs, exponents, underflow", "+1.5,-2e3,1e-400\n", {}, 1, 3, false, {}, {1.5, -2000, 0}},
        {"TSV whose last row ends in an empty field", "1\t2\n3\t\n", {}, 2, 2, false, {}, {1, 3, 2, missing_code}},
        {"CR line endings alone", "x,y\r1,2\r3,4\r", {}, 2, 2, true, {}, {1, 3, 2, 4}},
        {"decimal commas between semicolons are refused, not split", "1;2\n3;4\n", {}, 2, 2, false, {}, {1, 3, 2, 4}},
        {"a first row of text after the names is a header", "id;x;y\na;1;2\nb;3;4\n", {}, 2, 2, true, {"a", "b"},
         {1, 3, 2, 4}},
        {"a names column may hold numbers among its text", "1,5\nb,6\nc,7\n", {}, 3, 1, false, {"1", "b", "c"},
         {5, 6, 7}},
        // The separator is the first row's, not that of a comment above it.
        {"a first comment line", "# x y\n1,2\n3,4\n", {}, 2, 2, false, {}, {1, 3, 2, 4}},
        {"comment lines anywhere", "# made by hand\nx,y\n1,2\n  # half way\n3,4\n# end\n", {}, 2, 2, true, {},
         {1, 3, 2, 4}},
        // The same rule quoted or not, so one name matches across files.
        {"blanks at the ends of names go, quoted or not", "\" a \",1\n b ,2\n\"c d\",3\n", {}, 3, 1, false,
         {"a", "b", "c d"}, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the try block so that the checks can use it; after a refusal the loop
        // moves on, as an empty table would only add misleading failures.
        Table t;
        try {
            t = parse(c.text, c.options);
        } catch (const Refusal &r) {
            ADD_FAILURE() << r.what();
            continue;
        }
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_EQ(t.cols, c.cols);
        EXPECT_EQ(t.has_header, c.header);
        EXPECT_EQ(t.names, c.names);
        EXPECT_EQ(t.values, c.values);
        // Worked out from the expected values, so the cases need no flag of their own. This works
        // because a missing value is stored as an ordinary number that equals itself, which a NaN
        // would not.
        EXPECT_EQ(t.has_missing, std::find(c.values.begin(), c.values.end(), missing_code) != c.values.end());
    }
}

// What a reader must refuse rather than guess, each with the cause named.
TEST(TableReader, NamesTheCauseOfARefusal) {
    std::string wide_first_row;
    for (int i = 0; i < 1000000; ++i) wide_first_row += "1,";
    wide_first_row += "1\n";
    for (int i = 0; i < 1000000; ++i) wide_first_row += "2\n";
    const struct {
        const char *what;
        std::string text;
        ReadOptions options;
        // A fragment to be found in the message, not the whole of it; most include the file name,
        // line and field, so the position is checked too.
        const char *message;
    } cases[] = {
        {"a typo in the first row is no header", "1,2x,3\n4,5,6\n", {}, "t.csv:1:2: not a number: '2x'; a first row is a header only"},
        {"a number in the first row is no header", "5,a,b\n1,2,3\n", {}, "t.csv:1:2: not a number: 'a'; a first row is a header only"},
        // One text field in the first column is a typo, not a names column.
        {"na first under a header", "a,b,c\nna,1,2\n3,4,5\n6,7,8\n", {},
         "t.csv:2:1: not a number: 'na' (write a missing value as NA, nan or an empty field); a first column is item names only"},
        {"a version-like typo first under a header", "a,b\n0.3.4,1\n3,4\n", {},
         "t.csv:2:1: not a number: '0.3.4'; a first column is item names only when more than one row has text there, or with --names"},
        {"one text field in the first column further down", "1,2\n3,4\nx,6\n", {}, "t.csv:3:1: not a number: 'x'"},
        {"a blank first line is no header", "\n1,2\n3,4\n", {Separator::comma, Choice::detect, Choice::detect},
         "t.csv:2:2: 2 fields, expected 1 as on line 1"},
        {"UTF-16LE", "\xFF\xFE" "1\0,\0" "2\0\n\0"s, {}, "t.csv: a UTF-16LE file (by its byte-order mark): save it as UTF-8"},
        {"UTF-16BE", "\xFE\xFF\0" "1\0,\0" "2"s, {}, "t.csv: a UTF-16BE file"},
        {"UTF-32LE", "\xFF\xFE\0\0" "1\0\0\0"s, {}, "t.csv: a UTF-32LE file"},
        {"UTF-32BE", "\0\0\xFE\xFF\0\0\0" "1"s, {}, "t.csv: a UTF-32BE file"},
        {"UTF-16 without a byte-order mark", "1\0,\0" "2\0\n\0"s, {}, "t.csv:1: a NUL byte (UTF-16 or UTF-32"},
        {"comment lines only", "# nothing\n# here\n", {}, "t.csv: no rows, only comment lines"},
        {"lines counted across comments", "1,2\n# c\n3\n", {}, "t.csv:3: 1 field, expected 2 as on line 1"},
        {"N/A in the first row", "1,N/A,3\n4,5,6\n", {}, "t.csv:1:2: not a number: 'N/A' (write a missing value as NA"},
        {"na further down", "a,b\n1,2\n3,na\n", {}, "t.csv:3:2: not a number: 'na' (write a missing value as NA"},
        {"decimal commas", "1;2,5\n3;4\n", {}, "t.csv:1:2: not a number: '2,5' (a decimal comma?"},
        {"the wrong separator forced", "1,2\n3,4\n", {Separator::tab, Choice::detect, Choice::detect},
         "t.csv:1: no coordinate columns, only item names (is the separator comma? see --sep)"},
        {"infinite, named item", "a,1,inf\nb,2,3\n", {}, "t.csv:1:3: infinite value 'inf' (item 'a', coordinate 2)"},
        {"minus infinity", "1,2\n-infinity,3\n", {}, "t.csv:2:1: infinite value '-infinity' (item 2, coordinate 1)"},
        {"beyond the largest double", "1,2\n3,-1e400\n", {}, "t.csv:2:2: number out of range: '-1e400'"},
        {"an item with nothing present", "a,b\n1,2\nNA,-1e20\n", {}, "t.csv:3: item 2 has no coordinate present"},
        // The width of every row is checked before the matrix is made: the
        // first row's million fields times a million lines would not fit.
        {"a wide first row, then narrow ones", wide_first_row, {}, "t.csv:2: 1 field, expected 1000001 as on line 1"},
    };
    for (const auto &c : cases) {
        try {
            // Reaching the next statement means that the text was accepted. Only a Refusal is
            // caught here, so any other exception fails the test.
            parse(c.text, c.options);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Refusal &r) {
            EXPECT_NE(std::string(r.what()).find(c.message), std::string::npos) << c.what << ": " << r.what();
        }
    }
}

// Messages about an item name its line in the file, comments counted.
TEST(TableReader, ItemsKeepTheirLinesAcrossComments) {
    EXPECT_EQ(parse("# top\nx,y\n# under the header\n1,2\n3,4\n").line_of(1), 5);
    const Table t = parse("# top\nx,y\n1,2\n# among the items\n3,4\n# last\n");
    EXPECT_EQ(t.line_of(0), 3);
    EXPECT_EQ(t.line_of(1), 5);
}

// -1e20 is missing wherever it stands, whether or not another field is NA,
// and so is anything that reads as that double.
TEST(TableReader, TheMissingCodeIsMissing) {
    // Doubles near 1e20 are 16384 apart, so the long decimal in the third row rounds to exactly
    // -1e20 and is missing as well. -1e19 is an ordinary value and stays.
    const Table t = parse("1,2\n-1e20,3\n-100000000000000000000.000001,4\n-1e19,5\n");
    EXPECT_TRUE(t.has_missing);
    EXPECT_EQ(t.values, (std::vector<double>{1, missing_code, missing_code, -1e19, 2, 3, 4, 5}));
}

// Covers what the reader reports about a table without refusing it: a first column that looks like
// ids, a coordinate heading named like one, and the heading of the names column.
TEST(TableReader, TellsAnIdLikeFirstColumnAndTheNamesHeading) {
    const struct {
        const char *what;
        std::string text;
        ReadOptions options;
        // True for whole, increasing numbers beside at least one other column and with three items
        // or more; gaps are allowed. Each false case breaks one of these conditions or rules out
        // names by option.
        bool id_like;
    } cases[] = {
        {"1, 2, 3", "1,0.5\n2,0.25\n3,0.75\n", {}, true},
        {"from 0 with gaps", "0,0.5\n4,0.25\n9,0.75\n", {}, true},
        {"not increasing", "1,0.5\n3,0.25\n2,0.75\n", {}, false},
        {"not whole", "1,0.5\n2.5,0.25\n3,0.75\n", {}, false},
        {"a missing value", "1,0.5\nNA,0.25\n3,0.75\n", {}, false},
        {"one column only", "1\n2\n3\n", {}, false},
        {"two items only", "1,0.5\n2,0.25\n", {}, false},
        {"--no-names says it is a coordinate", "1,0.5\n2,0.25\n3,0.75\n", {Separator::detect, Choice::detect, Choice::no}, false},
    };
    for (const auto &c : cases) EXPECT_EQ(parse(c.text, c.options).id_like_first_column, c.id_like) << c.what;
    // Headings named like ids, of coordinate columns only (1-based among them).
    const struct {
        const char *what;
        std::string text;
        ReadOptions options;
        // Counted among the coordinate columns, without the names column; 0 goes with an empty
        // heading and means that none was found.
        long long column;
        std::string heading;
    } headings[] = {
        {"the first", "cell_id,x\n0.5,1\n0.25,2\n", {}, 1, "cell_id"},
        {"a later one", "x,ID,y\n0.5,1,2\n0.25,2,3\n", {}, 2, "ID"},
        {"the names column's heading is no coordinate", "id,x\na,1\nb,2\n", {}, 0, ""},
        {"a header one short labels the coordinates", "\"index\" \"y\"\n\"a\" 1 2\n\"b\" 3 4\n", {}, 1, "index"},
        {"--no-names: the first column is meant", "id,x\n1,1\n2,2\n", {Separator::detect, Choice::detect, Choice::no}, 0, ""},
        {"--no-names: a later one still", "x,id\n1,1\n2,2\n", {Separator::detect, Choice::detect, Choice::no}, 2, "id"},
        {"no header", "1,2\n3,4\n", {}, 0, ""},
    };
    for (const auto &h : headings) {
        const Table t = parse(h.text, h.options);
        EXPECT_EQ(t.id_like_heading_column, h.column) << h.what;
        EXPECT_EQ(t.id_like_heading, h.heading) << h.what;
    }
    // Read with the purpose set to a matrix, the same kind of heading is not reported.
    EXPECT_EQ(parse_table("id,x\n1,1\n2,2\n3,4\n", "t.csv", {}, {true, 0, ""}).id_like_heading_column, 0)
        << "a matrix has no coordinates";
    // The label is the header's text above the names; it is empty both when that field is blank
    // and when there is no header at all.
    EXPECT_EQ(parse("sample,x\na,1\nb,2\n").names_label, "sample");
    EXPECT_EQ(parse(",x\na,1\nb,2\n").names_label, "");
    EXPECT_EQ(parse("a,1\nb,2\n").names_label, "");
}

TEST(TableReader, MissingMarkers) {
    // Each row keeps at least one number, since a row with nothing present is refused. The markers
    // in the first column count as missing numbers and do not turn it into item names.
    const Table t = parse("a,b,c\nNA,1,nan\n,2,NaN\n-nan,3,4\n");
    EXPECT_TRUE(t.has_header);
    EXPECT_TRUE(t.has_missing);
    const double m = missing_code;
    EXPECT_EQ(t.values, (std::vector<double>{m, m, m, 1, 2, 3, m, m, 4}));
    // In a CSV an empty field is a missing value, the last one included.
    const Table two = parse("1,2\n,3\n5,\n", {Separator::comma, Choice::detect, Choice::detect});
    // The row "5," still has two fields: the comma opens a second one, which is empty and
    // therefore missing.
    EXPECT_EQ(two.values, (std::vector<double>{1, m, 5, 2, 3, m}));
}

// Numbers are the nearest double to the decimal, as from a correct strtod.
TEST(TableReader, NumbersAreExact) {
    // The expected doubles are given as bit patterns, because == would accept 0 for -0.
    const struct {
        const char *text;
        std::uint64_t bits;
    } cases[] = {
        {"0.1", 0x3FB999999999999AULL},
        {"9007199254740993", 0x4340000000000000ULL},  // halfway: ties to even
        {"1e23", 0x44B52D02C7E14AF6ULL},
        {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFULL},  // largest subnormal
        {"4.9406564584124654e-324", 0x0000000000000001ULL},
        {"-0", 0x8000000000000000ULL},
        {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFULL},
        {"0.30000000000000004441", 0x3FD3333333333334ULL},
    };
    for (const auto &c : cases) {
        // The second row makes the count of 2 meaningful: had the number under test been taken for
        // a header, only one row would remain.
        const Table t = parse(std::string(c.text) + "\n1\n");
        ASSERT_EQ(t.rows, 2) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(t.values[0]), c.bits) << c.text;
    }
}

// A matrix of dissimilarities keeps its infinite and missing entries for
// the matrix's own check, which names them; coordinates refuse them here.
TEST(TableReader, AMatrixKeepsEntriesItsCheckRefuses) {
    // The members are whether the table is a matrix, the item limit and the words that explain the
    // limit in the message. A limit of 0 means none, as the two rows below are accepted.
    const ReadPurpose matrix{true, 0, ""};
    // The second row begins with an empty field, so the first column is 0 and missing, and the
    // second holds the two infinities.
    const Table t = parse_table("0,inf\n,-inf\n", "t.csv", {}, matrix);
    EXPECT_EQ(t.values, (std::vector<double>{0, missing_code, INFINITY, -INFINITY}));
    EXPECT_TRUE(t.has_missing);
    EXPECT_NO_THROW(parse_table("NA,NA\n1,2\n", "t.csv", {}, matrix));  // no "item without coordinates"
    // The same infinite entry read as a coordinate is refused by the parser itself.
    EXPECT_THROW(parse("0,inf\n1,2\n"), Refusal);
}

// The run's item limit refuses a table as soon as its rows pass it: in
// the text, and in a file as it is read, before its end, even when it has
// none.
TEST(TableReader, RefusesRowsBeyondTheLimitAsTheyArrive) {
    // A table of exactly three items passes. The header, comment lines and blank lines at the end
    // do not count towards the limit, as the next two texts show.
    const ReadPurpose three{false, 3, "three at most"};
    EXPECT_NO_THROW(parse_table("x,y\n1,2\n3,4\n5,6\n", "t.csv", {}, three));
    EXPECT_NO_THROW(parse_table("# a comment\n1,2\n# another\n3,4\n5,6\n\n\n", "t.csv", {}, three));
    try {
        parse_table("1,2\n3,4\n5,6\n7,8\n", "t.csv", {}, three);
        ADD_FAILURE() << "four rows read";
    } catch (const Refusal &r) {
        // The whole message is compared, including the explanation taken from the purpose.
        EXPECT_STREQ(r.what(), "t.csv: more than 3 items (rows); three at most: read no further");
    }
    // A pipe that never ends: reading stops once the rows pass the limit.
    const std::string fifo = ::testing::TempDir() + "/endless_rows.fifo";
    ::unlink(fifo.c_str());
    // mkfifo fails when the path already exists, so anything left there by an earlier run is
    // removed first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Set by the test's thread and read by the writer's, hence atomic; it ends both of the
    // writer's loops.
    std::atomic<bool> reader_done{false};
    // The writer needs a thread of its own: opening a pipe for reading waits until some process or
    // thread has it open for writing.
    std::thread writer([&] {
        // Opened once a reader is there (should none come, the test ends
        // without a hang): then written to as a blocking pipe.
        int fd = -1;
        // With O_NONBLOCK, opening for writing fails while there is no reader instead of waiting,
        // so the loop can try again every millisecond and still notice reader_done.
        while (!reader_done && (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The reader finished without opening the pipe, so there is nothing to write to or close.
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const std::string rows = "1,2\n3,4\n5,6\n7,8\n";
        // Until the reader has gone (EPIPE: SIGPIPE is ignored below).
        while (!reader_done && ::write(fd, rows.data(), rows.size()) > 0) {
        }
        ::close(fd);
    });
    struct sigaction ignore {}, before {};
    // A write to a pipe whose reader has gone raises SIGPIPE, which by default ends the process;
    // ignored, the write returns -1 and the loop stops. The writer is already running, but it
    // cannot open the pipe before read_table does, so this takes effect in time.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    const ReadPurpose thousand{false, 1000, "a thousand at most"};
    // The writer goes on for as long as the pipe is read, so a reader that waited for the end of
    // the file would hang here; only the limit of 1000 rows lets the call return.
    EXPECT_THROW(read_table(fifo, {}, thousand), Refusal);
    // Set before the join, which would otherwise wait forever if the pipe had not been opened.
    reader_done = true;
    // The former SIGPIPE handling is restored only after this, because until then the thread may
    // still be writing to a pipe without a reader.
    writer.join();
    ::sigaction(SIGPIPE, &before, nullptr);
    ::unlink(fifo.c_str());
}

}  // namespace
}  // namespace tovi_cli
