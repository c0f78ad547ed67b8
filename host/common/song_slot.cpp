// The --module file, checked before the PC starts: the program itself takes
// whatever the image holds.
#include "host/common/song_slot.h"

#include <cstring>

#include "assets/assets.h"
#include "formats/song_import.h"
#include "host/common/input_file.h"
#include "player/module_check.h"

namespace host {

namespace {

// A tracker song may be far larger than its module: samples shrink to the
// card's 1 MB, and the file's own padding goes.
constexpr size_t kMaxSongFileBytes = size_t{64} << 20;

bool has_mxm_magic(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "MXM", 4) == 0;
}

}  // namespace

bool song_slot_load(const std::string& path, std::string& error, std::vector<std::string>& warnings) {
    std::vector<uint8_t> bytes;
    if (!input_file_read(path, kMaxSongFileBytes, bytes, error)) return false;
    if (!has_mxm_magic(bytes) && formats::song_format_known(bytes.data(), bytes.size())) {
        formats::ImportResult imported = formats::import_song(bytes.data(), bytes.size());
        for (const std::string& w : imported.warnings) warnings.push_back(path + ": warning: " + w);
        if (!imported.ok) {
            error = path + ": cannot import: " + imported.fault;
            return false;
        }
        bytes = std::move(imported.module);
    }
    const ModuleCheck check = module_check(bytes.data(), bytes.size());
    if (!check.ok) {
        error = path + ": " + check.fault;
        return false;
    }
    if (bytes.size() > song_module_capacity) {
        error = path + ": a module of " + std::to_string(bytes.size()) + " bytes, more than the " +
                std::to_string(song_module_capacity) + " the program image has room for";
        return false;
    }
    // What the embedded song left behind it is cleared, as a fresh image would be.
    if (song_module_size > bytes.size()) std::memset(song_module + bytes.size(), 0, song_module_size - bytes.size());
    std::memcpy(song_module, bytes.data(), bytes.size());
    song_module_size = bytes.size();
    return true;
}

}  // namespace host
