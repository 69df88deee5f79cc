// Finds tovi.so and looks up qtovi in it, and the extension module beside it. The tool links nothing of the
// module, so that it runs whichever build it is pointed at.
#pragma once

#include <optional>
#include <string>

#include "tovi.h"
#include "ext_scoring.h"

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

// The path of tovi_ext.so, which is built and installed beside tovi.so:
// next to the module as it was named, else next to the file it links to (the
// build tree's tool names a link to the module). Empty when there is none,
// with `tried` naming the places looked at.
std::string find_ext_module(const Module &module, std::string &tried);

// Its scoring routines, or the reason they cannot be had.
ExtRoutines load_ext_module(const Module &module);

}  // namespace tovi_cli
