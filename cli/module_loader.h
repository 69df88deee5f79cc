// Finds tovi.so and looks up qtovi in it. The tool links nothing of the
// module, so that it runs whichever build it is pointed at.
#pragma once

#include <optional>
#include <string>

#include "tovi.h"

namespace tovi_cli {

using qtovi_fn = decltype(qtovi);

struct Module {
    qtovi_fn *qtovi;
    std::string path;
};

// Looks in order at: `explicit_path` (--module), $TOVI_MODULE, the directory
// of this executable, and the installation's lib dir beside it. Throws
// Refusal naming every place tried.
Module load_module(const std::optional<std::string> &explicit_path);

}  // namespace tovi_cli
