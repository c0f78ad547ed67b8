// An MXM module as it is; other songs through the importers; then the
// bounds check, whose sentence names the file.
#include "host/song/song_source.h"

#include <cstring>

#include "formats/song_import.h"
#include "player/module_check.h"

namespace host {

namespace {

bool has_mxm_magic(const std::vector<uint8_t>& bytes) {
    // The fourth byte is a zero, so a file starting "MXMA" does not match. The size test comes
    // first to keep memcmp inside a short or empty file.
    static const uint8_t kMagic[4] = {'M', 'X', 'M', 0};
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

}  // namespace

SongSource song_from_bytes(const std::string& name, std::vector<uint8_t> bytes) {
    SongSource source;
    if (has_mxm_magic(bytes)) {
        // Moved, not copied: bytes is empty or unspecified from here on, and the other branches
        // never see it in that state.
        source.module = std::move(bytes);
    } else if (!formats::song_format_known(bytes.data(), bytes.size())) {
        source.error = name + ": not an MXM module (it does not begin with the MXM magic)";
        return source;
    } else {
        formats::ImportResult imported = formats::import_song(bytes.data(), bytes.size());
        // Taken before the ok test, so a failed import still hands its warnings to the caller.
        source.warnings = std::move(imported.warnings);
        if (!imported.ok) {
            source.error = name + ": cannot import: " + imported.fault;
            return source;
        }
        source.module = std::move(imported.module);
        source.title = std::move(imported.title);
        source.instrument_names = std::move(imported.instrument_names);
        source.sample_names = std::move(imported.sample_names);
    }
    // An importer's output passes the same check as a module read directly.
    const ModuleCheck check = module_check(source.module.data(), source.module.size());
    if (!check.ok) {
        source.error = name + ": " + check.fault;
        // Leaves module empty on every failure; an import's title, names and warnings stay filled
        // in.
        source.module.clear();
        return source;
    }
    source.ok = true;
    return source;
}

}  // namespace host
