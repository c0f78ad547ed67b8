// What the trackers' readers share when they turn a cell's effect into
// MXM's: the effect starts empty until a rule keeps one, losses are counted
// in the same words, and the rules the trackers have in common.
#pragma once

#include <cstdint>
#include <string>

#include "formats/import_song.h"
#include "formats/import_warnings.h"

namespace formats {

struct EffectMapping {
    SongCell& cell;
    const WarningPlace& place;
    ImportWarnings& warnings;
    uint8_t x = 0;  // the parameter's high nibble
    uint8_t y = 0;  // and its low one

    void keep(uint8_t effect, uint8_t param) {
        cell.effect = effect;
        cell.param = param;
    }
    void drop(const std::string& what) { warnings.add(what + " has no counterpart and was dropped", place); }
    void warn(const std::string& kind) { warnings.add(kind, place); }
};

// Clears the cell's effect and splits the parameter into its nibbles.
EffectMapping effect_mapping(SongCell& cell, uint8_t param, const WarningPlace& place, ImportWarnings& warnings);

// Fxx: speed or tempo; F00 stops the song in the trackers, which MXM cannot.
void map_speed_tempo(EffectMapping& m, uint8_t param);

// Exy, MXM's 0x24 + x. Filter, set finetune and invert loop (named as the
// tracker names it) are dropped; a waveform kept across notes (E4x, E7x
// with x 4..7) is warned of, as MXM restarts it at each note.
void map_extended(EffectMapping& m, const char* invert_loop_name);

}  // namespace formats
