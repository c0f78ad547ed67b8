// Reading a song for render and play: an MXM module as it is, an XM, S3M,
// IT or MOD song imported in memory (its warnings go to standard error).
#include <iostream>

#include "host/song/song_source.h"

#include "tools/mxm/mxm_commands.h"

bool mxm_load_song(const std::string& path, std::vector<uint8_t>& module, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!mxm_read_file(path, bytes, error)) return false;
    host::SongSource source = host::song_from_bytes(path, std::move(bytes));
    for (const std::string& w : source.warnings) std::cerr << path << ": warning: " << w << "\n";
    if (!source.ok) {
        error = std::move(source.error);
        return false;
    }
    module = std::move(source.module);
    return true;
}
