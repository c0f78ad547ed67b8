// Reading a song for render and play: an MXM module as it is, an XM or MOD
// song imported in memory (its warnings go to standard error).
#include <cstring>
#include <iostream>

#include "formats/song_import.h"

#include "tools/mxm/mxm_commands.h"

namespace {

bool has_mxm_magic(const std::vector<uint8_t>& bytes) {
    static const uint8_t kMagic[4] = {'M', 'X', 'M', 0};
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

}  // namespace

bool mxm_load_song(const std::string& path, std::vector<uint8_t>& module, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!mxm_read_file(path, bytes, error)) return false;
    if (has_mxm_magic(bytes)) {
        module = std::move(bytes);
        return true;
    }
    if (!formats::song_format_known(bytes.data(), bytes.size())) {
        error = path + ": not an MXM module (it does not begin with the MXM magic)";
        return false;
    }
    formats::ImportResult imported = formats::import_song(bytes.data(), bytes.size());
    for (const std::string& w : imported.warnings) std::cerr << path << ": warning: " << w << "\n";
    if (!imported.ok) {
        error = path + ": cannot import: " + imported.fault;
        return false;
    }
    module = std::move(imported.module);
    return true;
}
