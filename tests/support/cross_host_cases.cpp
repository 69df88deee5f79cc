/*
 * Loads the shared case files into memory and carries doubles to and from binary files.
 * load_cross_host_cases takes one manifest line at a time, cuts it with split, and has read_matrix
 * load both matrices, whose shape and NA entries settle the item count, the dimensions and the
 * complete switch. read_doubles and write_doubles agree on a byte order of their own, independent
 * of the processor's. Input that cannot be opened, or matrices whose item counts differ, throw
 * std::runtime_error.
 */
#include "cross_host_cases.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::vector<std::string> split(const std::string &line, char sep) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    // An empty field between two separators is kept, but nothing follows a trailing one: "a,,b"
    // gives three fields and "a," gives one.
    for (std::string f; std::getline(s, f, sep);) fields.push_back(f);
    return fields;
}

// Reads a row-per-item CSV into a column-major matrix; NA becomes -1e20.
std::vector<double> read_matrix(const std::string &path, int &rows, int &cols, bool &has_missing) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::vector<double>> items;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> item;
        for (const std::string &f : split(line, ',')) {
            // The flag is only ever raised, so one variable passed for both matrices ends up
            // covering both.
            has_missing |= f == "NA";
            item.push_back(f == "NA" ? -1e20 : std::stod(f));
        }
        items.push_back(item);
    }
    rows = static_cast<int>(items.size());
    cols = rows ? static_cast<int>(items[0].size()) : 0;
    std::vector<double> m(static_cast<std::size_t>(rows) * cols);
    // With 3 rows, item 1's column 2 lands at 1 + 2 * 3 = 7. at() throws when a row is shorter
    // than the first, which set cols.
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) m[i + static_cast<std::size_t>(c) * rows] = items[i].at(c);
    return m;
}

std::vector<CrossHostCase> load_cross_host_cases(const std::string &dir) {
    std::ifstream manifest(dir + "/cases.csv");
    if (!manifest) throw std::runtime_error("cannot read " + dir + "/cases.csv");
    std::vector<CrossHostCase> cases;
    std::string line;
    std::getline(manifest, line);  // header
    while (std::getline(manifest, line)) {
        const std::vector<std::string> f = split(line, ',');
        CrossHostCase c;
        c.name = f.at(0);
        c.call.metric = std::stoi(f.at(1));
        c.call.nbhd = std::stoi(f.at(2));
        for (const std::string &v : split(f.at(3), ' ')) c.call.frac.push_back(std::stod(v));
        c.call.nfrac = static_cast<int>(c.call.frac.size());
        bool missing = false;
        int yrows = 0;
        c.call.x = read_matrix(dir + "/" + c.name + ".x.csv", c.call.nitem, c.call.xdim, missing);
        c.call.y = read_matrix(dir + "/" + c.name + ".y.csv", yrows, c.call.ydim, missing);
        if (yrows != c.call.nitem) throw std::runtime_error(c.name + ": item counts differ");
        c.call.complete = missing ? 0 : 1;
        c.call.score.assign(static_cast<std::size_t>(c.call.nitem) * c.call.nfrac, 0.0);
        cases.push_back(c);
    }
    return cases;
}

std::vector<double> read_doubles(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<double> values;
    unsigned char b[8];
    while (in.read(reinterpret_cast<char *>(b), 8)) {
        std::uint64_t bits = 0;
        // b[0] is the least significant byte, so it is shifted in last.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
        values.push_back(std::bit_cast<double>(bits));
    }
    return values;
}

void write_doubles(const std::string &path, const std::vector<double> &values) {
    std::ofstream out(path, std::ios::binary);
    for (double v : values) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i, bits >>= 8) out.put(static_cast<char>(bits & 0xff));
    }
    // A failed open leaves the stream in its failed state too, so this one check covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testing_support
