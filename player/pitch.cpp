// Placeholder until pitch arithmetic lands.
#include "player/pitch.h"

const uint32_t pitch_base_table[16] = {};
const uint16_t pitch_semitone_table[16] = {};
const uint16_t pitch_sixteenth_table[16] = {};
const uint16_t pitch_fine_table[16] = {};
uint32_t pitch_to_frequency(int32_t) { return 0; }
int32_t note_to_pitch(uint8_t, int16_t, bool) { return 0; }
int32_t clamp_pitch(const PlayerState&, int32_t x) { return x; }
void pitch_frequency_step(const PlayerState&, ChannelState&) {}
int32_t pitch_arpeggio_step(const PlayerState&, int32_t out_pitch, uint8_t) { return out_pitch; }
int32_t pitch_glissando_step(const PlayerState&, int32_t pitch, int16_t) { return pitch; }
