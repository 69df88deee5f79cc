// Where --report finds plotly.js: the core's order (tovi_plotly_js_source),
// with the tool's --plotly-js as the caller's copy and the system's copies
// to search, since the tool has no plotting package of its own.
#pragma once

#include <optional>
#include <string>

namespace tovi_cli {

// The path of the copy to read; throws Refusal for a named copy that is no
// file, or when no copy is found, naming every place looked at.
std::string plotly_js_path(const std::optional<std::string> &named);

}  // namespace tovi_cli
