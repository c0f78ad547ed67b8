// A song from a file's bytes, as --module, render, play and the web page's
// drop take it: an MXM module as it is, an XM, S3M, IT or MOD song imported
// in memory, and either one through the bounds check. The sentence for a
// file that is neither is the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The largest song file read: a tracker song may be far larger than its
// module (samples shrink to the card's 1 MB, the file's own padding goes).
constexpr size_t kMaxSongFileBytes = size_t{64} << 20;

struct SongSource {
    bool ok = false;
    std::vector<uint8_t> module;        // the MXM image when ok
    std::string error;                  // "NAME: why", one sentence, when not
    std::vector<std::string> warnings;  // of an import, in the order first met
    // An import's names (an MXM module has none): instrument n at index n - 1.
    std::string title;
    std::vector<std::string> instrument_names;
    std::vector<std::vector<std::string>> sample_names;
};

SongSource song_from_bytes(const std::string& name, std::vector<uint8_t> bytes);

}  // namespace host
