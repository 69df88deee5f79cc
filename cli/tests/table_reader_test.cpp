#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "error.h"
#include "table_reader.h"

namespace tovi_cli {
namespace {

Table parse(const std::string &text, ReadOptions options = {}) { return parse_table(text, "t.csv", options); }

// What detection makes of the layouts that common writers produce.
TEST(TableReader, DetectsLayout) {
    const struct {
        const char *what;
        std::string text;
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
        {"signs, exponents, infinities", "+1.5,-2e3,inf\n", {}, 1, 3, false, {}, {1.5, -2000, INFINITY}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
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
        EXPECT_FALSE(t.has_missing);
    }
}

TEST(TableReader, MissingMarkers) {
    const Table t = parse("a,b,c\nNA,1,nan\n,2,NaN\n-nan,3,4\n");
    EXPECT_TRUE(t.has_header);
    EXPECT_TRUE(t.has_missing);
    const double m = missing_code;
    EXPECT_EQ(t.values, (std::vector<double>{m, m, m, 1, 2, 3, m, m, 4}));
    // In a one-column CSV an empty line is an item with a missing value.
    const Table one = parse("1\n\n3\n", {Separator::comma, Choice::detect, Choice::detect});
    EXPECT_EQ(one.values, (std::vector<double>{1, m, 3}));
}

// Numbers are the nearest double to the decimal, as from a correct strtod.
TEST(TableReader, NumbersAreExact) {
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
        const Table t = parse(std::string(c.text) + "\n1\n");
        ASSERT_EQ(t.rows, 2) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(t.values[0]), c.bits) << c.text;
    }
}

}  // namespace
}  // namespace tovi_cli
