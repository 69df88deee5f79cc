// The dynamic symbols a built module defines, as nm lists them.
#pragma once

#include <set>
#include <string>

namespace testing_support {

// The names `nm -D --defined-only path` lists; when nm cannot be run or
// fails, a name that says so, which no module exports.
std::set<std::string> exported_names(const std::string &path);

}  // namespace testing_support
