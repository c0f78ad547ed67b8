// Import of a tracker song (XM or MOD, told apart by their contents) into an
// MXM module image: the one entry that the tools, tests and other front ends
// share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/import_result.h"

namespace formats {

ImportResult import_song(const uint8_t* data, size_t length);

// True when the bytes look like a song import_song reads (XM or MOD).
bool song_format_known(const uint8_t* data, size_t length);

}  // namespace formats
