// Reader of Impulse Tracker modules (IT), in sample mode and in instrument
// mode: orders with their markers, packed patterns of up to 200 rows, the
// sample records (plain or IT 2.14/2.15 compressed data, loops, C5 rates,
// auto-vibrato), the instrument records (note-sample map, volume and
// panning envelopes, fadeout), the volume column and the lettered effects,
// in the song's linear or period mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/import_song.h"
#include "formats/import_warnings.h"

namespace formats {

// True when the bytes begin with the "IMPM" of an IT header.
bool it_detect(const uint8_t* data, size_t length);

// Fills song; false with fault set (one sentence, no file name) when the
// file cannot be imported.
bool it_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault);

}  // namespace formats
