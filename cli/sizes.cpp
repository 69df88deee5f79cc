/*
 * Turns the sizes a user asked for into labelled fractions with their neighbour counts.
 * resolve_sizes first checks the item count, then works out each request's neighbours, has
 * tovi_check_sizes judge them together, and builds the result in the order asked. Limits, default
 * and conversions come from the tovi_ext functions; the code here mainly words the refusals in
 * terms of the options typed.
 */
#include "sizes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "error.h"
#include "tovi_ext.h"

namespace tovi_cli {

double count_to_fraction(long long k, long long n) { return tovi_count_to_fraction(k, n); }

void check_item_count(long long n) {
    if (n > tovi_max_items())
        throw Refusal("the data have " + std::to_string(n) + " items; at most " + std::to_string(tovi_max_items()) +
                      " (2^28 - 1) can be ranked");
    if (n < tovi_min_items(TOVI_FOR_SCORE))
        throw Refusal("at least 2 items are needed to have neighbours, the data have " + std::to_string(n));
}

std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string label(const SizeRequest &request) {
    return request.is_count ? "k=" + std::to_string(request.count) : "f=" + shortest(request.fraction);
}

// A count is passed on as given, even 0 or one beyond n - 1; resolve_sizes has it checked
// afterwards. A fraction is truncated: 0.055 of 100 items is 5.5, which gives 5.
long long neighbours_of(const SizeRequest &r, long long n) {
    return r.is_count ? r.count : tovi_neighbours(r.fraction, n);
}

std::vector<Size> resolve_sizes(const std::vector<SizeRequest> &requests, long long n) {
    // Must come first: the default k below is min(10, n - 1), which needs 2 items to reach 1.
    check_item_count(n);
    std::vector<Size> sizes;
    if (requests.empty()) {
        const long long k = tovi_default_k(n);
        sizes.push_back({"k=" + std::to_string(k), count_to_fraction(k, n), k});
        return sizes;
    }
    std::vector<long long> neighbours;
    for (const SizeRequest &r : requests) neighbours.push_back(neighbours_of(r, n));
    // check points into `neighbours`, so that vector must not grow or go away while check is in
    // use.
    const tovi_check check{TOVI_FOR_SCORE, neighbours.data(), static_cast<int>(neighbours.size()), TOVI_NEAR, 0};
    tovi_finding found{};
    if (tovi_check_sizes(n, &check, &found) != TOVI_OK) {
        const std::string items = std::to_string(n) + " items";
        // found.at indexes `requests` and `neighbours` alike. The max keeps a negative position
        // from becoming a huge index; element 0 exists, as an empty list has returned above.
        const SizeRequest &r = requests[static_cast<std::size_t>(std::max(found.at, 0LL))];
        const std::string asked = r.is_count ? "--k " + std::to_string(r.count) : "--fractions " + shortest(r.fraction);
        switch (found.fault) {
            case TOVI_FAULT_SIZE_NONE:
                throw Refusal(asked + " gives no neighbours" + (r.is_count ? "" : " for " + items));
            // Fraction 1 of 100 items ends here: it takes 100 neighbours, and an item has only 99
            // others.
            case TOVI_FAULT_SIZE_TOO_LARGE:
                throw Refusal(asked + (r.is_count ? " is more than the " : " asks for more than the ") +
                              std::to_string(n - 1) + " neighbours that " + items + " have");
            // Equality is judged on neighbours, not on what was typed: for 100 items, k=5 and
            // f=0.055 both take 5.
            case TOVI_FAULT_SIZE_REPEATED:
                // Two sizes with the same neighbours would be two identical
                // columns, most likely a slip in the list.
                throw Refusal("sizes " + label(requests[static_cast<std::size_t>(found.other)]) + " and " + label(r) +
                              " both take " + std::to_string(neighbours[static_cast<std::size_t>(found.at)]) +
                              " neighbours of " + items + ": give each size once");
            default: throw Refusal(found.message);
        }
    }
    for (std::size_t s = 0; s < requests.size(); ++s) {
        const SizeRequest &r = requests[s];
        // A fraction goes on unchanged; a count becomes the fraction that truncates back to it.
        sizes.push_back({label(r), r.is_count ? count_to_fraction(r.count, n) : r.fraction, neighbours[s]});
    }
    return sizes;
}

}  // namespace tovi_cli
