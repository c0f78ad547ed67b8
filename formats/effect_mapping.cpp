// The trackers' shared effect rules.
#include "formats/effect_mapping.h"

#include "formats/effect_names.h"
#include "formats/tracker_effects.h"

namespace formats {

// Conversion starts by emptying the cell's effect and splitting the parameter into nibbles. The
// shared rules then work on that mapping: one that drops returns early and leaves the cell without
// an effect, while one that keeps writes the MXM effect back into the same cell.
EffectMapping effect_mapping(SongCell& cell, uint8_t param, const WarningPlace& place, ImportWarnings& warnings) {
    cell.effect = 0;
    cell.param = 0;
    return EffectMapping{cell, place, warnings, uint8_t(param >> 4), uint8_t(param & 0xF)};
}

void map_speed_tempo(EffectMapping& m, uint8_t param) {
    if (param == 0) return m.drop("effect F00 (stop the song)");
    m.keep(kFxSpeedTempo, param);
}

void map_extended(EffectMapping& m, const char* invert_loop_name) {
    if (m.x == kExFilter) return m.drop("effect E0x (filter)");
    if (m.x == kExFinetune) return m.drop("effect E5x (set finetune)");
    if (m.x == kExInvertLoop) return m.drop(invert_loop_name);
    // This only warns and falls through to the keep below: E46 is counted as a loss, yet still
    // stored as effect 0x28 with parameter 6.
    if ((m.x == kExVibratoWave || m.x == kExTremoloWave) && (m.y & 4))
        m.warn("effect E" + hex_digit(m.x) + "4..7 (waveform kept across notes) has no counterpart; the "
               "waveform restarts at each note");
    m.keep(uint8_t(kFxExtendedBase + m.x), m.y);
}

}  // namespace formats
