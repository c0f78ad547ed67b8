// The --module file, checked before the PC starts: the program itself takes
// whatever the image holds.
#include "host/common/song_slot.h"

#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "host/common/input_file.h"
#include "player/module_check.h"

namespace host {

bool song_slot_load(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!input_file_read(path, song_module_capacity, bytes, error)) return false;
    const ModuleCheck check = module_check(bytes.data(), bytes.size());
    if (!check.ok) {
        error = path + ": " + check.fault;
        return false;
    }
    // What the embedded song left behind it is cleared, as a fresh image would be.
    if (song_module_size > bytes.size()) std::memset(song_module + bytes.size(), 0, song_module_size - bytes.size());
    std::memcpy(song_module, bytes.data(), bytes.size());
    song_module_size = bytes.size();
    return true;
}

}  // namespace host
