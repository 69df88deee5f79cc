/*
 * Builds a request from a text row, has tovi_check_request judge it and returns the name of the
 * fault found. The text is first split into a map, and absent fields fall back to defaults. The
 * request and the check point into local variables, which must live until the call returns.
 */
#include "support/request_rows.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "tovi_ext.h"

namespace testing_support {

namespace {

// Reads integers separated by whitespace, stopping at the first text that is not one; an empty
// list gives an empty vector.
std::vector<long long> numbers(const std::string &list) {
    std::vector<long long> out;
    std::stringstream s(list);
    for (long long v; s >> v;) out.push_back(v);
    return out;
}

}  // namespace

// A request row's fields: key=value pairs separated by ';' over the default
// request (coordinates of 2 dimensions, Euclidean, k 2, every item).
std::string request_verdict(long long n, const std::string &given) {
    std::map<std::string, std::string> field;
    std::stringstream s(given);
    for (std::string pair; std::getline(s, pair, ';');) {
        const std::size_t eq = pair.find('=');
        // From k=1 3;nbhd=2 come k with 1 3 and nbhd with 2; a repeated key keeps its last value.
        field[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    }
    auto number = [&](const char *key, int otherwise) {
        return field.count(key) ? std::atoi(field[key].c_str()) : otherwise;
    };
    static const double values[4] = {0, 1, 2, 3};  // never read: the check looks at no value
    tovi_request q{};
    q.nitem = static_cast<int>(n);
    q.x = {values, number("layout", TOVI_COORDINATES), number("dim", 2), number("metric", TOVI_EUCLIDEAN)};
    q.y = {values, TOVI_COORDINATES, 1, TOVI_EUCLIDEAN};
    q.complete = number("missing", 0) ? 0 : 1;
    q.threads = number("threads", 1);
    std::vector<int> items;
    if (field.count("items")) {
        for (long long j : numbers(field["items"])) items.push_back(static_cast<int>(j));
        // An items field without numbers must differ from an absent one, which leaves the pointer
        // null. An empty vector's data() may be null too, so the address of nitem stands in, with
        // nlisted 0.
        q.items = items.empty() ? &q.nitem : items.data();
        q.nlisted = static_cast<int>(items.size());
    }
    const std::vector<long long> sizes = numbers(field.count("k") ? field["k"] : "2");
    const tovi_check check{field["purpose"] == "quality" ? TOVI_FOR_QUALITY : TOVI_FOR_SCORE, sizes.data(),
                           static_cast<int>(sizes.size()), number("nbhd", TOVI_NEAR), number("max_k", 0)};
    tovi_finding found{};
    const int status = tovi_check_request(&q, &check, &found);
    // A refusal always says which fault, and why, in a sentence.
    if ((status == TOVI_OK) != (found.fault == TOVI_FAULT_NONE)) return "a status without its fault";
    if ((status == TOVI_OK) != (found.message[0] == '\0')) return "a refusal without a message";
    return tovi_fault_name(found.fault);
}

}  // namespace testing_support
