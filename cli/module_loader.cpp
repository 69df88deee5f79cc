/*
 * Finds and opens the shared libraries that do the scoring and hands their routines on as typed
 * function pointers. The main module is required, so load_module throws when it cannot be had. The
 * extension is looked for beside the module that was loaded, so it comes second, and its absence
 * is reported in the returned struct for the caller to judge.
 */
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

// On failure returns null and puts the reason in why. On success the handle is deliberately left
// open, because the pointer is valid only while the library stays loaded.
template <typename Fn>
Fn *open_symbol(const std::string &path, const char *name, std::string &why) {
    // RTLD_LOCAL: the module's symbols stay out of the tool's namespace.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        why = dlerror();
        return nullptr;
    }
    void *symbol = dlsym(handle, name);
    if (!symbol) {
        why = path + " has no " + name;
        dlclose(handle);
        return nullptr;
    }
    return reinterpret_cast<Fn *>(symbol);
}

// A null qtovi marks failure; the path is filled in either way.
Module open_module(const std::string &path, std::string &why) {
    return {open_symbol<qtovi_fn>(path, "qtovi", why), path};
}

}  // namespace

std::string find_ext_module(const Module &module, std::string &tried) {
    std::error_code ec;
    const std::filesystem::path named = module.path;
    std::vector<std::filesystem::path> candidates{named.parent_path() / "tovi_ext.so"};
    const std::filesystem::path real = std::filesystem::canonical(named, ec);
    // When tovi.so is a symbolic link, the directory of its target is tried too, after the link's
    // own. If the path cannot be resolved, only the first candidate remains.
    if (!ec && real.parent_path() != named.parent_path()) candidates.push_back(real.parent_path() / "tovi_ext.so");
    tried.clear();
    for (const std::filesystem::path &candidate : candidates) {
        const std::string path = candidate.lexically_normal().string();
        if (std::filesystem::exists(candidate, ec)) return path;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    return "";
}

// Does not throw for a missing or unusable extension: score is then null and why holds the reason.
ExtRoutines load_ext_module(const Module &module) {
    std::string tried;
    const std::string path = find_ext_module(module, tried);
    if (path.empty()) return {nullptr, nullptr, "", "cannot find tovi_ext.so (looked at " + tried + ")"};
    std::string why;
    auto *score = open_symbol<decltype(tovi_score)>(path, "tovi_score", why);
    if (!score) return {nullptr, nullptr, path, "cannot load " + path + ": " + why};
    auto *text = open_symbol<decltype(tovi_status_text)>(path, "tovi_status_text", why);
    if (!text) return {nullptr, nullptr, path, "cannot load " + path + ": " + why};
    ExtRoutines found{score, text, path, ""};
    std::string without;  // an older module: one call per embedding
    // Optional: a null pointer here is no failure, and its reason is dropped.
    found.score_embeddings = open_symbol<decltype(tovi_score_embeddings)>(path, "tovi_score_embeddings", without);
    return found;
}

// The order is the explicit path, then TOVI_MODULE, then the places near the program. A chosen
// path that fails to load is refused, with no fallback to the later places.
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
    // With the default TOVI_BIN_TO_LIB, a program in /usr/bin looks at /usr/bin/tovi.so and then
    // /usr/lib/tovi.so.
    for (const std::filesystem::path &candidate : {dir / "tovi.so", dir / TOVI_BIN_TO_LIB / "tovi.so"}) {
        const std::string path = candidate.lexically_normal().string();
        if (!std::filesystem::exists(candidate, ec)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // The first file that exists decides: if it cannot be loaded the run is refused, and the
        // next candidate is not tried.
        Module m = open_module(path, why);
        if (!m.qtovi) throw Refusal("cannot load the module: " + why);
        return m;
    }
    throw Refusal("cannot find tovi.so (looked at " + tried + "); use --module PATH or set TOVI_MODULE");
}

}  // namespace tovi_cli
