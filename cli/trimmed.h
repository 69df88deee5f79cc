// A line or field of a list file without the blanks around it (and the
// carriage return of a file written on Windows).
#pragma once

#include <string>

namespace tovi_cli {

inline std::string trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace tovi_cli
