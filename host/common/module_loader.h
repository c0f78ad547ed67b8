// Front-end modules: shared objects beside the executable that bring in a
// heavy library (SDL, FFmpeg, libsndfile), loaded the first time a mode
// needs one, so that a run never pays for a library it does not use.
#pragma once

#include <string>

namespace host {

// The entry symbol of module file (e.g. "slideshow-media.so"), looked for
// beside the executable, in ../lib/slideshow from it, then in the build
// tree. Loaded once; null with the reason in error when it cannot be.
void* module_entry(const char* module_file, const char* entry_symbol, std::string& error);

// The table of entry points that the module's entry returns, loaded on
// first use and kept; null, with the reason in error on every call, when
// the module cannot be loaded (it is tried once).
template <typename Table>
const Table* module_table(const char* module_file, const char* entry_symbol, std::string& error) {
    using Entry = const Table* (*)();
    static const Table* table = nullptr;
    static std::string failure;
    if (!table && failure.empty()) {
        if (void* entry = module_entry(module_file, entry_symbol, failure)) table = reinterpret_cast<Entry>(entry)();
    }
    if (!table) error = failure;
    return table;
}

}  // namespace host
