/*
 * Builds whole calls from a seed, runs them and compares results bit by bit. random_case and
 * tie_heavy_case each draw everything from one generator in a fixed order, so a seed names one
 * case, and adding or moving a draw changes what follows it. The standard fixes the engine's
 * numbers but not the distributions', so another standard library may give another case for the
 * same seed. run calls the routine on a copy of the scores, and first_difference uses same_bits to
 * find where two results part.
 */
#include "random_case.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

namespace testing_support {

namespace {

std::size_t cells(int rows, int cols) {
    // Zero or negative sizes give no cells; without the test, -3 would turn into a huge
    // std::size_t.
    return rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
}

template <class T>
T pick(std::mt19937_64 &g, std::initializer_list<T> options) {
    std::uniform_int_distribution<std::size_t> d(0, options.size() - 1);
    return options.begin()[d(g)];
}

// One matrix, column-major, in one of several styles.
std::vector<double> matrix(std::mt19937_64 &g, int n, int dim) {
    std::vector<double> m(cells(n, dim));
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int style = std::uniform_int_distribution<int>(0, 4)(g);
    // 0.0 is listed twice and pick is uniform over positions, so half the matrices are left
    // without the special values below.
    const double special_rate = pick(g, {0.0, 0.0, 0.05, 0.2});
    for (double &v : m) {
        switch (style) {
            case 0: v = normal(g); break;
            case 1: v = small(g); break;                  // many exact ties
            case 2: v = std::round(normal(g) * 4) / 4; break;
            case 3: v = normal(g) * 1e150; break;         // squares overflow
            default: v = pick(g, {0.0, -0.0, 1.0}); break;  // signed zeros, constant rows
        }
        // A special value replaces the styled one. The list includes the double next to -1e20,
        // which only an exact comparison tells from the missing code.
        if (unit(g) < special_rate)
            v = pick<double>(g, {-1e20, -1e20, std::nan(""), INFINITY, -INFINITY, 1e200, -0.0,
                         std::nextafter(-1e20, 0.0), 5e-324});
    }
    // Duplicate items.
    if (n > 1 && dim > 0 && unit(g) < 0.3) {
        // n / 3 copies are made, none for n = 2, and a may equal b, so fewer items than that can
        // end up duplicated.
        std::uniform_int_distribution<int> item(0, n - 1);
        for (int r = 0; r < n / 3; ++r) {
            const int a = item(g), b = item(g);
            for (int c = 0; c < dim; ++c) m[a + static_cast<std::size_t>(c) * n] = m[b + static_cast<std::size_t>(c) * n];
        }
    }
    return m;
}

}  // namespace

std::string Case::describe() const {
    std::ostringstream s;
    s << "nitem=" << nitem << " xdim=" << xdim << " ydim=" << ydim << " nfrac=" << nfrac << " metric=" << metric
      << " nbhd=" << nbhd << " complete=" << complete;
    return s.str();
}

std::vector<double> run(Routine *routine, const Case &c) {
    std::vector<double> score = c.score;
    routine(c.x.data(), c.y.data(), &c.nitem, &c.xdim, &c.ydim, c.frac.data(), &c.nfrac, &c.metric, &c.nbhd,
            &c.complete, score.data());
    return score;
}

Case random_case(std::uint64_t seed) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Case c;
    c.nitem = unit(g) < 0.6 ? pick(g, {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, -3})
                            : std::uniform_int_distribution<int>(2, 80)(g);
    c.xdim = unit(g) < 0.1 ? pick(g, {0, -1}) : std::uniform_int_distribution<int>(1, 8)(g);
    c.ydim = unit(g) < 0.1 ? pick(g, {0, -2}) : std::uniform_int_distribution<int>(1, 3)(g);
    c.nfrac = unit(g) < 0.1 ? pick(g, {0, -1}) : std::uniform_int_distribution<int>(1, 4)(g);
    c.metric = unit(g) < 0.8 ? pick(g, {1, 2}) : pick(g, {0, 3, -1, 7});
    c.nbhd = unit(g) < 0.85 ? pick(g, {1, 2, 3}) : pick(g, {0, 4, -1});
    c.complete = unit(g) < 0.85 ? pick(g, {0, 1}) : pick(g, {2, -1});
    c.x = matrix(g, c.nitem, c.xdim);
    c.y = matrix(g, c.nitem, c.ydim);
    // Runs zero times for nfrac 0 or -1, which leaves frac empty.
    for (int k = 0; k < c.nfrac; ++k)
        c.frac.push_back(unit(g) < 0.7 ? unit(g)
                                       : pick<double>(g, {0.0, 1.0, 1.5, -0.25, std::nan(""), 1e300, -1e300, INFINITY, 0.29,
                                                  0.999999999}));
    // Non-zero starting cells reveal a routine that clears a cell rather than adding to it.
    const bool dirty = unit(g) < 0.3;
    c.score.resize(cells(c.nitem, c.nfrac));
    for (double &v : c.score) v = dirty ? pick(g, {0.0, 1.5, -2.0, 1e308}) : 0.0;
    return c;
}

bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    // Bytes are compared because == would take 0.0 and -0.0 as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

long first_difference(const std::vector<double> &a, const std::vector<double> &b) {
    // Different lengths count as a difference at cell 0, since -1 is kept for equal vectors.
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return static_cast<long>(i);
    return -1;
}

// Rows that tie everywhere, so that the sort's order among equal entries
// decides the ranks: few distinct values, duplicate and constant items,
// sizes on both sides of the insertion threshold, missing values too.
Case tie_heavy_case(std::uint64_t seed) {
    std::mt19937_64 g(seed);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g); };
    Case c;
    const int sizes[] = {7, 8, 9, 16, 33, 64, 129};
    c.nitem = sizes[below(7)];
    c.xdim = 1 + below(5);
    c.ydim = 1 + below(2);
    c.metric = 1 + below(3);
    c.nbhd = 1 + below(3);
    c.complete = below(2);
    // below(n) yields 0 to n - 1, so levels = 1 fills both matrices with zeros, before any missing
    // codes.
    const int levels = 1 + below(3);  // 1: every item equal
    auto fill = [&](std::vector<double> &m, int dim) {
        m.resize(static_cast<std::size_t>(c.nitem) * dim);
        for (double &v : m) v = below(levels);
        for (int r = 0; r < c.nitem / 2; ++r) {  // duplicate items
            const int a = below(c.nitem), b = below(c.nitem);
            for (int k = 0; k < dim; ++k) m[a + static_cast<std::size_t>(k) * c.nitem] = m[b + static_cast<std::size_t>(k) * c.nitem];
        }
        // Missing codes go in after the copying, about one cell in eight, so duplicates may come
        // to differ in which cells are missing.
        if (c.complete == 0)
            for (double &v : m)
                if (below(8) == 0) v = -1e20;
    };
    fill(c.x, c.xdim);
    fill(c.y, c.ydim);
    c.nfrac = 1 + below(3);
    // Fractions are tenths from 0.1 to 1.0: a draw of 2 gives (1 + 2) / 10.0 = 0.3.
    for (int k = 0; k < c.nfrac; ++k) c.frac.push_back((1 + below(10)) / 10.0);
    c.score.assign(static_cast<std::size_t>(c.nitem) * c.nfrac, 0.0);
    return c;
}

}  // namespace testing_support
