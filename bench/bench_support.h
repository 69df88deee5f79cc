// What the benchmark programs share: their data, their option parsing, the
// fraction of k items, medians and the bitwise comparison of results.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// A benchmark's command line of --flag value pairs. A fault prints why and
// the usage, then exits with status 2.
class CommandLine {
public:
    // options: the usage after the program's name.
    CommandLine(const char *program, const char *options) : program_(program), options_(options) {}

    [[noreturn]] void fail(const std::string &why) const {
        std::fprintf(stderr, "%s: %s\nusage: %s %s\n", program_, why.c_str(), program_, options_);
        std::exit(2);
    }

    // A positive integer up to 10^9.
    int positive(const char *text) const {
        char *end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (*end != '\0' || v < 1 || v > 1000000000) fail("expected a positive integer");
        return static_cast<int>(v);
    }

    // A list such as 1,2,4 of positive integers, appended to list.
    void positive_list(const char *text, std::vector<int> &list) const {
        std::stringstream items(text);
        for (std::string item; std::getline(items, item, ',');) list.push_back(positive(item.c_str()));
    }

    // The pairs in order: take(flag, value) returns false for a flag it
    // does not know.
    template <class Take>
    void each_option(int argc, char **argv, Take take) const {
        for (int a = 1; a < argc; ++a) {
            const std::string flag = argv[a];
            if (a + 1 >= argc) fail("missing value after " + flag);
            if (!take(flag, argv[++a])) fail("unknown option " + flag);
        }
    }

private:
    const char *program_;
    const char *options_;
};

// High-dimensional data x (n items, xdim coordinates, by columns) and a
// noisy view y of its first coordinates (ydim), seeded alike every run.
struct Embedding {
    std::vector<double> x, y;
};

inline Embedding noisy_view(int n, int xdim, int ydim) {
    std::mt19937_64 g(42);
    std::normal_distribution<double> normal(0.0, 1.0);
    Embedding e{std::vector<double>(static_cast<std::size_t>(n) * xdim), std::vector<double>(static_cast<std::size_t>(n) * ydim)};
    for (double &v : e.x) v = normal(g);
    for (int c = 0; c < ydim; ++c)
        for (int i = 0; i < n; ++i)
            e.y[i + static_cast<std::size_t>(c) * n] = e.x[i + static_cast<std::size_t>(c % xdim) * n] + 0.3 * normal(g);
    return e;
}

// The fraction that selects exactly k of n items: k / n, stepped up while
// n * f falls short of k (the hosts' rule).
inline double count_fraction(int k, int n) {
    double f = static_cast<double>(k) / n;
    while (static_cast<double>(n) * f < k) f = std::nextafter(f, 2.0);
    return f;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Bitwise equality, except that any NaN matches any NaN.
inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    return true;
}

}  // namespace bench
