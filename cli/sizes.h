// Neighbourhood sizes: what the user asked for (a count k or a fraction f)
// and what the module is given (always a fraction, of which it keeps
// t = trunc(n * f) neighbours).
#pragma once

#include <string>
#include <vector>

namespace tovi_cli {

struct SizeRequest {
    bool is_count = false;
    long long count = 0;    // when is_count
    double fraction = 0.0;  // otherwise
};

struct Size {
    std::string label;  // "k=10" or "f=0.05"
    double fraction;    // passed to qtovi
    long long neighbours;  // trunc(n * fraction), which the module takes
};

// The smallest double f, from k / n upwards, for which n * f is not below k,
// so that the module's truncation of n * f gives exactly k. Every host
// (command line, Python, R) converts a count with this same rule.
double count_to_fraction(long long k, long long n);

// Shortest decimal that reads back as the same double.
std::string shortest(double value);

std::string label(const SizeRequest &request);

// Refuses fewer than 2 items, or more than the module can rank.
void check_item_count(long long n);

// The neighbours a request takes of n items: its count, or trunc(n * f).
long long neighbours_of(const SizeRequest &request, long long n);

// The requests as fractions for n items. Refuses a size that selects no
// neighbour or more than the n - 1 other items, and two sizes that select
// the same number; with no request, k = min(10, n - 1).
std::vector<Size> resolve_sizes(const std::vector<SizeRequest> &requests, long long n);

}  // namespace tovi_cli
