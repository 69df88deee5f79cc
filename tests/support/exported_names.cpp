/*
 * Runs nm through a shell pipe and collects the third field of each line it prints, reporting a
 * failure as an entry in the returned set.
 */
#include "support/exported_names.h"

#include <cstdio>
#include <sstream>

namespace testing_support {

std::set<std::string> exported_names(const std::string &path) {
    const std::string command = "nm -D --defined-only '" + path + "'";
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {"(cannot run " + command + ")"};
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line with fewer than three fields adds nothing.
        if (fields >> address >> type >> name) names.insert(name);
    }
    if (pclose(pipe) != 0) names.insert("(" + command + " failed)");
    return names;
}

}  // namespace testing_support
