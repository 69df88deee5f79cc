/*
 * Turns requested neighbourhood sizes, given as counts or fractions, into checked entries that
 * hold a label, a fraction and a neighbour count. resolve_sizes checks the item count first, since
 * every later bound derives from it, then handles the requests in order and finally compares the
 * resulting counts. The first problem throws, so a caller gets either the complete list or none.
 */
#include "sizes.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "error.h"
#include "tovi_hosts.h"

namespace tovi_cli {

double count_to_fraction(long long k, long long n) { return tovi_count_to_fraction(k, n); }

void check_item_count(long long n) {
    if (n > TOVI_MAX_ITEMS)
        throw Refusal("the data have " + std::to_string(n) + " items; at most " + std::to_string(TOVI_MAX_ITEMS) +
                      " (2^28 - 1) can be ranked");
    if (n < 2) throw Refusal("at least 2 items are needed to have neighbours, the data have " + std::to_string(n));
}

std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The label keeps the form the user gave, a count or a fraction; it heads result columns and
// appears in refusals.
std::string label(const SizeRequest &request) {
    return request.is_count ? "k=" + std::to_string(request.count) : "f=" + shortest(request.fraction);
}

// The result has the order of the requests, or one default size when there are none. Counts decide
// what is a duplicate: for 100 items, k=10 and f=0.1 both take 10 neighbours and are refused
// together.
std::vector<Size> resolve_sizes(const std::vector<SizeRequest> &requests, long long n) {
    check_item_count(n);
    std::vector<Size> sizes;
    if (requests.empty()) {
        const long long k = tovi_default_k(n);
        sizes.push_back({"k=" + std::to_string(k), count_to_fraction(k, n), k});
        return sizes;
    }
    const std::string items = std::to_string(n) + " items";
    for (const SizeRequest &r : requests) {
        if (r.is_count) {
            // An item is not its own neighbour, so n items allow counts from 1 to n - 1.
            if (r.count < 1) throw Refusal("--k " + std::to_string(r.count) + " gives no neighbours");
            if (r.count > n - 1)
                throw Refusal("--k " + std::to_string(r.count) + " is more than the " + std::to_string(n - 1) +
                              " neighbours that " + items + " have");
            sizes.push_back({label(r), count_to_fraction(r.count, n), r.count});
        } else {
            // The module keeps trunc(n * f) neighbours: at least 1, at most n - 1.
            const long long t = tovi_neighbours(r.fraction, n);
            // A small fraction can truncate to nothing: 0.005 of 100 items is 0.5, hence 0
            // neighbours.
            if (t < 1) throw Refusal("--fractions " + shortest(r.fraction) + " gives no neighbours for " + items);
            if (!tovi_size_ok(t, n))
                throw Refusal("--fractions " + shortest(r.fraction) + " asks for more than the " +
                              std::to_string(n - 1) + " neighbours that " + items + " have");
            // The fraction is passed on as given, not recomputed from the truncated count t.
            sizes.push_back({label(r), r.fraction, t});
        }
    }
    // Two sizes with the same neighbours would be two identical columns,
    // most likely a slip in the list.
    for (std::size_t a = 0; a < sizes.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (sizes[a].neighbours == sizes[b].neighbours)
                throw Refusal("sizes " + sizes[b].label + " and " + sizes[a].label + " both take " +
                              std::to_string(sizes[a].neighbours) + " neighbours of " + items +
                              ": give each size once");
    return sizes;
}

}  // namespace tovi_cli
