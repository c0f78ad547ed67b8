// The --module file, checked before the PC starts: the program itself takes
// whatever the image holds.
#include "host/common/song_slot.h"

#include <cstring>

#include "assets/assets.h"
#include "host/common/input_file.h"
#include "host/song/song_source.h"

namespace host {

bool song_slot_load(const std::string& path, std::string& error, std::vector<std::string>& warnings) {
    std::vector<uint8_t> file;
    if (!input_file_read(path, kMaxSongFileBytes, file, error)) return false;
    SongSource source = song_from_bytes(path, std::move(file));
    for (const std::string& w : source.warnings) warnings.push_back(path + ": warning: " + w);
    if (!source.ok) {
        error = std::move(source.error);
        return false;
    }
    const std::vector<uint8_t>& bytes = source.module;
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
