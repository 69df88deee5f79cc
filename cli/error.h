// One kind of failure for everything the tool refuses: the message is the
// whole line the user sees (after "tovi: "), naming the file, line and column
// where there is one, and the exit status is always 2.
#pragma once

#include <stdexcept>
#include <string>

namespace tovi_cli {

struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int refusal_status = 2;

// The module could not compute the result (no working memory): nothing is
// written, and the exit status says so apart from a refusal.
struct NoResult : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int no_result_status = 3;

}  // namespace tovi_cli
