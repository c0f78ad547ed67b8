// Pitch arithmetic: linear (1/256 semitone) or period mode, and the card's
// frequency word.
#pragma once

#include <cstdint>

#include "player/player_state.h"

extern const uint32_t pitch_base_table[16];
extern const uint16_t pitch_semitone_table[16];
extern const uint16_t pitch_sixteenth_table[16];
extern const uint16_t pitch_fine_table[16];

uint32_t pitch_to_frequency(int32_t x);
int32_t note_to_pitch(uint8_t note, int16_t relative_pitch, bool linear_mode);
// Limits x to the header's min_pitch..max_pitch.
int32_t clamp_pitch(const PlayerState& state, int32_t x);
// out_pitch -> gf1_frequency with the state's active_voices.
void pitch_frequency_step(const PlayerState& state, ChannelState& channel);
// out_pitch raised by k semitones (arpeggio), clamped.
int32_t pitch_arpeggio_step(const PlayerState& state, int32_t out_pitch, uint8_t semitones);
// The pitch of the nearest whole note of the channel's sample (glissando).
int32_t pitch_glissando_step(const PlayerState& state, int32_t pitch, int16_t relative_pitch);
