// The handlers behind effect_dispatch_table, grouped by the file that holds
// them. Each takes the state, the channel and the channel's index.
#pragma once

#include "player/effects.h"

// Declares or defines a handler; not every handler reads all three.
#define EFFECT_HANDLER(name)                                                        \
    void name([[maybe_unused]] PlayerState& state, [[maybe_unused]] ChannelState& channel, \
              [[maybe_unused]] uint32_t channel_index)

// The parameter's nibbles; for a volume-column command cell_volume already
// holds only its low nibble.
inline uint8_t param_x(const PlayerState& state) { return uint8_t(state.cell_param >> 4); }
// With cell_param 0x25 param_x gives 2 and this gives 5, which effect_pattern_break joins as 10 *
// 2 + 5 for row 25.
inline uint8_t param_y(const PlayerState& state) { return uint8_t(state.cell_param & 0x0F); }

constexpr uint8_t kVolumeMax = 64;
constexpr uint8_t kPanningMax = 255;

// Volume steps saturate at 0 and 64, panning steps at 0 and 255.
inline uint8_t volume_up(uint8_t v, uint32_t step) { return v + step > kVolumeMax ? kVolumeMax : uint8_t(v + step); }
// The comparison comes before the subtraction because the arithmetic is unsigned: 3 less 5 would
// wrap, so it gives 0.
inline uint8_t volume_down(uint8_t v, uint32_t step) { return step > v ? 0 : uint8_t(v - step); }
// The uint32_t step keeps the sum wide until it is compared: 250 + 10 is 260 and gives 255, where
// a byte would wrap to 4.
inline uint8_t panning_up(uint8_t v, uint32_t step) { return v + step > kPanningMax ? kPanningMax : uint8_t(v + step); }
inline uint8_t panning_down(uint8_t v, uint32_t step) { return step > v ? 0 : uint8_t(v - step); }

inline void store_volume(ChannelState& channel, uint8_t v) {
    channel.volume = v;
    channel.out_volume = v;
}
// The panning slide steps call this on the first tick too, with the value unchanged, which brings
// out_panning back to panning.
inline void store_panning(ChannelState& channel, uint8_t v) {
    channel.panning = v;
    channel.out_panning = v;
}
inline void store_pitch(ChannelState& channel, int32_t v) {
    channel.pitch = v;
    channel.out_pitch = v;
}

// effects.cpp
EFFECT_HANDLER(effect_none);

// effects_pitch.cpp
EFFECT_HANDLER(effect_arpeggio_setup);
EFFECT_HANDLER(effect_arpeggio_step);
EFFECT_HANDLER(effect_porta_up_setup);
EFFECT_HANDLER(effect_porta_up_step);
EFFECT_HANDLER(effect_porta_down_setup);
EFFECT_HANDLER(effect_porta_down_step);
EFFECT_HANDLER(effect_tone_porta_setup);
// Also the per-tick handler of volume column F, so a change here reaches both columns.
EFFECT_HANDLER(effect_tone_porta_step);
EFFECT_HANDLER(effect_tone_porta_slide_step);
EFFECT_HANDLER(effect_fine_porta_up);
EFFECT_HANDLER(effect_fine_porta_down);
EFFECT_HANDLER(effect_xfine_porta);
EFFECT_HANDLER(effect_glissando_control);
EFFECT_HANDLER(volcol_tone_porta_speed);

// effects_vibrato.cpp
EFFECT_HANDLER(effect_vibrato_setup);
EFFECT_HANDLER(effect_vibrato_step);
EFFECT_HANDLER(effect_vibrato_slide_step);
EFFECT_HANDLER(effect_vibrato_waveform);
EFFECT_HANDLER(effect_tremolo_setup);
EFFECT_HANDLER(effect_tremolo_step);
EFFECT_HANDLER(effect_tremolo_waveform);
EFFECT_HANDLER(effect_tremor_setup);
EFFECT_HANDLER(effect_tremor_step);
EFFECT_HANDLER(volcol_vibrato_speed);
EFFECT_HANDLER(volcol_vibrato_depth);

// effects_volume.cpp
EFFECT_HANDLER(effect_set_volume);
// Tick 0 of effects 5, 6 and A alike; the three differ only in their per-tick handlers.
EFFECT_HANDLER(effect_volume_slide_setup);
EFFECT_HANDLER(effect_volume_slide_step);
EFFECT_HANDLER(effect_fine_volume_up);
EFFECT_HANDLER(effect_fine_volume_down);
EFFECT_HANDLER(effect_set_global_volume);
EFFECT_HANDLER(effect_global_slide_setup);
EFFECT_HANDLER(effect_global_slide_step);
EFFECT_HANDLER(volcol_set_volume);
// Tick 0 of volume columns 6, 7, D and E; the panning steps of D and E take their step from
// volcol_param.
EFFECT_HANDLER(volcol_param_store);
EFFECT_HANDLER(volcol_slide_down_step);
EFFECT_HANDLER(volcol_slide_up_step);
EFFECT_HANDLER(volcol_fine_volume_down);
EFFECT_HANDLER(volcol_fine_volume_up);

// effects_panning.cpp
EFFECT_HANDLER(effect_set_panning);
EFFECT_HANDLER(effect_coarse_panning);
EFFECT_HANDLER(volcol_coarse_panning);
EFFECT_HANDLER(effect_pan_slide_setup);
EFFECT_HANDLER(effect_pan_slide_step);
EFFECT_HANDLER(volcol_pan_slide_left_step);
EFFECT_HANDLER(volcol_pan_slide_right_step);

// effects_note.cpp
EFFECT_HANDLER(effect_tick_param_store);
EFFECT_HANDLER(effect_key_off_step);
EFFECT_HANDLER(effect_note_cut_step);
EFFECT_HANDLER(effect_note_delay_step);
// A tick_param of 3 sets start_offset to 0 on ticks 0, 3, 6 and so on; 0 is ruled out first, since
// the modulo would divide by it.
EFFECT_HANDLER(effect_retrigger_step);
EFFECT_HANDLER(effect_multi_retrig_setup);
EFFECT_HANDLER(effect_multi_retrig_step);
EFFECT_HANDLER(effect_set_envelope_position);

// effects_flow.cpp
EFFECT_HANDLER(effect_position_jump);
EFFECT_HANDLER(effect_pattern_break);
// With y = 2 and loop_count at 0, the first two passes jump back to loop_row and the third clears
// the count, so the rows play three times.
EFFECT_HANDLER(effect_pattern_loop);
EFFECT_HANDLER(effect_pattern_delay);
EFFECT_HANDLER(effect_speed_tempo);
EFFECT_HANDLER(effect_sync);

