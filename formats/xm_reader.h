// Reader of FastTracker 2 extended modules (XM, version 1.04): orders,
// patterns with their effects mapped to MXM's, instruments with envelopes,
// auto-vibrato and delta-coded 8- and 16-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/import_song.h"
#include "formats/import_warnings.h"

namespace formats {

// True when the bytes begin as an XM file does.
bool xm_detect(const uint8_t* data, size_t length);

// Fills song; false with fault set (one sentence, no file name) when the
// file cannot be imported.
bool xm_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault);

// One XM cell's effect and volume byte in MXM terms; the note may become a
// key off (K00). Adds a warning for what has no counterpart.
void xm_map_cell(SongCell& cell, uint8_t xm_effect, uint8_t xm_param, const WarningPlace& place,
                 ImportWarnings& warnings);

}  // namespace formats
