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

}  // namespace host
