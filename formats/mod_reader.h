// Reader of Amiga-style modules (MOD): the 31-sample formats with their
// channel tags (M.K., M!K!, FLT4, FLT8, xCHN, xxCH, xxCN, CD81, OKTA, TDZx)
// and the older 15-sample form, in period mode with Amiga panning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/import_song.h"
#include "formats/import_warnings.h"

namespace formats {

// Channel count from the tag at offset 1080; 0 when the tag is not known.
uint32_t mod_tag_channels(const uint8_t* data, size_t length);

// True when the bytes look like a MOD file: a known tag, or a header that
// can pass for a 15-sample module.
bool mod_detect(const uint8_t* data, size_t length);

// Fills song; false with fault set when the file cannot be imported. Reads a
// file with no known tag as a 15-sample module.
bool mod_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault);

// One MOD cell's effect in MXM terms (the parameter memories differ).
void mod_map_effect(SongCell& cell, uint8_t effect, uint8_t param, const WarningPlace& place,
                    ImportWarnings& warnings);

// The note (1..96) nearest to an Amiga period; period 428 is note 49.
uint8_t mod_period_note(uint32_t period);

}  // namespace formats
