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

}  // namespace tovi_cli
