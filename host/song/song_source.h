// A song from a file's bytes, as render, play and the web page's drop take
// it: an MXM module as it is, an XM, S3M, IT or MOD song imported in memory. The
// sentence for a file that is neither is the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct SongSource {
    bool ok = false;
    std::vector<uint8_t> module;        // the MXM image when ok
    std::string error;                  // "NAME: why", one sentence, when not
    std::vector<std::string> warnings;  // of an import, in the order first met
};

SongSource song_from_bytes(const std::string& name, std::vector<uint8_t> bytes);

}  // namespace host
