#include "sizes.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "error.h"

namespace tovi_cli {

double count_to_fraction(long long k, long long n) {
    const double target = static_cast<double>(k);
    double f = target / static_cast<double>(n);
    // k / n is rounded, and n times it can land one ulp below k, which the
    // module would truncate to k - 1.
    while (static_cast<double>(n) * f < target) f = std::nextafter(f, std::numeric_limits<double>::infinity());
    return f;
}

std::string shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string label(const SizeRequest &request) {
    return request.is_count ? "k=" + std::to_string(request.count) : "f=" + shortest(request.fraction);
}

std::vector<Size> resolve_sizes(const std::vector<SizeRequest> &requests, long long n) {
    if (n < 2) throw Refusal("at least 2 items are needed to have neighbours, the data have " + std::to_string(n));
    std::vector<Size> sizes;
    if (requests.empty()) {
        const long long k = n - 1 < default_count ? n - 1 : default_count;
        sizes.push_back({"k=" + std::to_string(k), count_to_fraction(k, n)});
        return sizes;
    }
    const std::string items = std::to_string(n) + " items";
    for (const SizeRequest &r : requests) {
        if (r.is_count) {
            if (r.count < 1) throw Refusal("--k " + std::to_string(r.count) + " gives no neighbours");
            if (r.count > n - 1)
                throw Refusal("--k " + std::to_string(r.count) + " is more than the " + std::to_string(n - 1) +
                              " neighbours that " + items + " have");
            sizes.push_back({label(r), count_to_fraction(r.count, n)});
        } else {
            // The module keeps trunc(n * f) neighbours: at least 1, at most n - 1.
            const double product = static_cast<double>(n) * r.fraction;
            if (!(product >= 1.0))
                throw Refusal("--fractions " + shortest(r.fraction) + " gives no neighbours for " + items);
            if (!(product < static_cast<double>(n)))
                throw Refusal("--fractions " + shortest(r.fraction) + " asks for more than the " +
                              std::to_string(n - 1) + " neighbours that " + items + " have");
            sizes.push_back({label(r), r.fraction});
        }
    }
    return sizes;
}

}  // namespace tovi_cli
