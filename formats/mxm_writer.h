// The MXM writer: a song in MXM terms to a module image the player loads as
// it stands (header, instrument records, packed patterns, delta-coded
// sample block laid out for the card).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/import_song.h"

namespace formats {

// Fills module; false with fault set when the song breaks MXM's limits
// (channels, orders, card memory). Appends to notes what changes on the way.
bool mxm_write(const Song& song, std::vector<uint8_t>& module, std::vector<std::string>& notes, std::string& fault);

// The rows of one pattern in MXM's packed form, row count first.
std::vector<uint8_t> pack_pattern(const SongPattern& pattern, uint32_t channels);

}  // namespace formats
