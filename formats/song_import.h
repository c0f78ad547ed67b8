// Import of a tracker song (XM, S3M, IT or MOD, told apart by their
// contents) into an MXM module image: the one entry that the tools, tests
// and other front ends share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/import_result.h"

namespace formats {

struct ImportOptions {
    // Samples larger than the card are brought down to fit (with a warning);
    // false refuses such a song.
    bool fit = true;
};

ImportResult import_song(const uint8_t* data, size_t length, const ImportOptions& options = {});

// True when the bytes look like a song import_song reads.
bool song_format_known(const uint8_t* data, size_t length);

}  // namespace formats
