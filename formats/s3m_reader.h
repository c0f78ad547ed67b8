// Reader of Scream Tracker 3 modules (S3M): orders with their skip and end
// markers, packed 64-row patterns, sample instruments (8- or 16-bit, signed
// or unsigned, looped) at their C2 rates, channel pans and the stereo flag,
// global volume, speed and tempo. Played in period mode, where ST3's slides
// keep their exact steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/import_song.h"
#include "formats/import_warnings.h"

namespace formats {

// True when the bytes carry the "SCRM" tag of an S3M header.
bool s3m_detect(const uint8_t* data, size_t length);

// Fills song; false with fault set (one sentence, no file name) when the
// file cannot be imported.
bool s3m_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault);

}  // namespace formats
