/*
 * Settles which copy of plotly.js a report reads. The core chooses between the caller's path, the
 * environment variable and the system's list; a copy that was named but is no file ends the search
 * with a Refusal instead of falling back to the list.
 */
#include "plotting_script.h"

#include <cstdlib>
#include <filesystem>

#include "error.h"
#include "tovi_ext.h"

namespace tovi_cli {

namespace {

bool is_file(const std::string &path) {
    std::error_code ignored;
    // The error_code overload reports a failed lookup as false, where the other overload would
    // throw a filesystem_error.
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::string plotly_js_path(const std::optional<std::string> &named) {
    const char *variable = std::getenv("TOVI_PLOTLY_JS");
    switch (tovi_plotly_js_source(named ? named->c_str() : nullptr, variable)) {
        case TOVI_PLOTLY_NAMED:
            if (!is_file(*named)) throw Refusal("--plotly-js " + *named + " is not a file: it should name a copy of plotly.js");
            return *named;
        case TOVI_PLOTLY_VARIABLE:
            if (!is_file(variable))
                throw Refusal(std::string("TOVI_PLOTLY_JS=") + variable + " is not a file: it should name a copy of plotly.js");
            return variable;
        default: break;
    }
    std::string tried;
    // The list ends at the first null path, and its order decides which copy wins.
    for (int i = 0; const char *path = tovi_plotly_js_system_path(i); ++i) {
        if (is_file(path)) return path;
        tried += (tried.empty() ? "" : ", ") + std::string(path);
    }
    throw Refusal("--report needs plotly.js and found none: install Debian's python3-plotly or r-cran-plotly, or give "
                  "--plotly-js FILE or TOVI_PLOTLY_JS; looked in " + tried);
}

}  // namespace tovi_cli
