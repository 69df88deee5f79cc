#include "module_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "error.h"

#ifndef TOVI_BIN_TO_LIB
#define TOVI_BIN_TO_LIB "../lib"
#endif

namespace tovi_cli {

namespace {

Module open_module(const std::string &path, std::string &why) {
    // RTLD_LOCAL: the module's symbols stay out of the tool's namespace.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        why = dlerror();
        return {nullptr, path};
    }
    void *symbol = dlsym(handle, "qtovi");
    if (!symbol) {
        why = path + " has no qtovi";
        dlclose(handle);
        return {nullptr, path};
    }
    return {reinterpret_cast<qtovi_fn *>(symbol), path};
}

}  // namespace

Module load_module(const std::optional<std::string> &explicit_path) {
    std::string why;
    std::optional<std::string> chosen = explicit_path;
    if (!chosen)
        if (const char *env = std::getenv("TOVI_MODULE"); env && *env) chosen = env;
    if (chosen) {
        // A path without a slash would make dlopen search the system; the
        // user meant a file.
        const std::string path = chosen->find('/') == std::string::npos ? "./" + *chosen : *chosen;
        Module m = open_module(path, why);
        if (!m.qtovi) throw Refusal("cannot load the module: " + why);
        return m;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Refusal("cannot find the module: this program's own path is unknown; use --module PATH");
    const std::filesystem::path dir = self.parent_path();
    std::string tried;
    for (const std::filesystem::path &candidate : {dir / "tovi.so", dir / TOVI_BIN_TO_LIB / "tovi.so"}) {
        const std::string path = candidate.lexically_normal().string();
        if (!std::filesystem::exists(candidate, ec)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        Module m = open_module(path, why);
        if (!m.qtovi) throw Refusal("cannot load the module: " + why);
        return m;
    }
    throw Refusal("cannot find tovi.so (looked at " + tried + "); use --module PATH or set TOVI_MODULE");
}

}  // namespace tovi_cli
