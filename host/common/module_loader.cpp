// dlopen of the front-end modules.
#include "host/common/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace host {

namespace {

// Finds a module file in a short list of directories and hands back the address of its entry
// symbol. module_dirs builds the list in order of preference, and module_entry walks it. A file
// that is missing, fails to load or lacks the symbol only moves the search on, so a broken copy
// does not hide a good one further down.
std::vector<std::filesystem::path> module_dirs() {
    std::vector<std::filesystem::path> dirs;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        dirs.push_back(exe.parent_path());
        dirs.push_back(exe.parent_path() / ".." / "lib" / "slideshow");
    }
#ifdef SLIDESHOW_MODULE_DIR
    dirs.emplace_back(SLIDESHOW_MODULE_DIR);
#endif
    return dirs;
}

}  // namespace

void* module_entry(const char* module_file, const char* entry_symbol, std::string& error) {
    std::string tried;
    for (const std::filesystem::path& dir : module_dirs()) {
        const std::filesystem::path path = dir / module_file;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        // Never unloaded: sinks and tables from it live as long as the process.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            // Overwritten by a later failure, so the caller gets the last reason; a directory
            // without the file leaves it as it was.
            tried = why ? why : path.string();
            continue;
        }
        if (void* entry = dlsym(handle, entry_symbol)) return entry;
        tried = path.string() + ": no " + entry_symbol;
    }
    error = tried.empty() ? std::string(module_file) + " not found beside the executable" : tried;
    return nullptr;
}

}  // namespace host
