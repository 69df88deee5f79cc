// The rows of tests/cases/host_rules.csv that state a whole request
// ("request" and "subset"), judged by the module's check, for the C++
// tests of the core and of the command-line tool.
#pragma once

#include <string>

namespace testing_support {

// The fault's name (as the table writes it: "none", "no_items", ...) that
// tovi_check_request finds in the request of n items that `given` states:
// key=value fields separated by ';' (purpose, metric, layout, dim, missing,
// nbhd, threads, k, max_k, items) over the default request, coordinates of
// 2 dimensions on both sides, Euclidean, k 2, every item. Links the rules.
std::string request_verdict(long long n, const std::string &given);

}  // namespace testing_support
