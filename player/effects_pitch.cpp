// Pitch commands: portamento, tone portamento with glissando, fine and
// extra-fine portamento, arpeggio.
#include "player/effect_handlers.h"
#include "player/pitch.h"

namespace {

constexpr uint32_t kPortaUnit = 16;       // portamento steps: parameter x 16 pitch units
constexpr uint32_t kXfineUnit = 4;        // extra-fine steps: argument x 4
constexpr int32_t kVolumeColumnPortaUnit = 256;
constexpr uint8_t kXfineUp = 1;           // X1y
constexpr uint8_t kXfineDown = 2;         // X2y
constexpr uint8_t kArpeggioSteps = 3;

// Pitch moves wrap like the 32-bit registers they came from before clamping.
int32_t pitch_add(int32_t pitch, uint32_t amount) { return int32_t(uint32_t(pitch) + amount); }
int32_t pitch_sub(int32_t pitch, uint32_t amount) { return int32_t(uint32_t(pitch) - amount); }

// Steps toward the target and never past it; no clamp, the target is a note.
int32_t porta_toward(int32_t v, int32_t target, int32_t speed) {
    int64_t moved = v;
    if (v > target) {
        moved -= speed;
        if (moved < target) moved = target;
    } else if (v < target) {
        moved += speed;
        if (moved > target) moved = target;
    }
    return int32_t(moved);
}

}  // namespace

EFFECT_HANDLER(effect_porta_up_setup) {
    if (state.cell_param != 0) channel.porta_up_mem = kPortaUnit * state.cell_param;
}

EFFECT_HANDLER(effect_porta_up_step) {
    if (state.first_tick) return;
    store_pitch(channel, clamp_pitch(state, pitch_sub(channel.pitch, channel.porta_up_mem)));
}

EFFECT_HANDLER(effect_porta_down_setup) {
    if (state.cell_param != 0) channel.porta_down_mem = kPortaUnit * state.cell_param;
}

EFFECT_HANDLER(effect_porta_down_step) {
    if (state.first_tick) return;
    store_pitch(channel, clamp_pitch(state, pitch_add(channel.pitch, channel.porta_down_mem)));
}

EFFECT_HANDLER(effect_tone_porta_setup) {
    if (state.cell_param != 0) channel.porta_speed = int32_t(kPortaUnit * state.cell_param);
}

EFFECT_HANDLER(volcol_tone_porta_speed) {
    if (state.cell_volume != 0) channel.porta_speed = kVolumeColumnPortaUnit * state.cell_volume;
}

// pitch slides smoothly; with glissando on only what is heard moves in notes.
EFFECT_HANDLER(effect_tone_porta_step) {
    int32_t v = channel.pitch;
    if (!state.first_tick && v != channel.porta_target) v = porta_toward(v, channel.porta_target, channel.porta_speed);
    channel.pitch = v;
    channel.out_pitch = channel.glissando == 0 ? v : pitch_glissando_step(state, v, channel.relative_pitch);
}

EFFECT_HANDLER(effect_tone_porta_slide_step) {
    effect_tone_porta_step(state, channel, channel_index);
    effect_volume_slide_step(state, channel, channel_index);
}

EFFECT_HANDLER(effect_fine_porta_up) {
    if (state.cell_param != 0) channel.fine_porta_up_mem = state.cell_param;
    store_pitch(channel, clamp_pitch(state, pitch_sub(channel.pitch, kPortaUnit * channel.fine_porta_up_mem)));
}

EFFECT_HANDLER(effect_fine_porta_down) {
    if (state.cell_param != 0) channel.fine_porta_down_mem = state.cell_param;
    store_pitch(channel, clamp_pitch(state, pitch_add(channel.pitch, kPortaUnit * channel.fine_porta_down_mem)));
}

EFFECT_HANDLER(effect_xfine_porta) {
    uint8_t y = param_y(state);
    if (param_x(state) == kXfineUp) {
        if (y != 0) channel.xfine_up_mem = y;
        store_pitch(channel, clamp_pitch(state, pitch_sub(channel.pitch, kXfineUnit * channel.xfine_up_mem)));
    } else if (param_x(state) == kXfineDown) {
        if (y != 0) channel.xfine_down_mem = y;
        store_pitch(channel, clamp_pitch(state, pitch_add(channel.pitch, kXfineUnit * channel.xfine_down_mem)));
    }
}

EFFECT_HANDLER(effect_glissando_control) { channel.glissando = state.cell_param; }

// arp_step is left alone: the cycle runs on across rows until a new note.
EFFECT_HANDLER(effect_arpeggio_setup) {
    if (state.cell_param == 0) channel.effect = kNoEffect;
    channel.arp_offsets[0] = 0;
    channel.arp_offsets[1] = param_x(state);
    channel.arp_offsets[2] = param_y(state);
}

EFFECT_HANDLER(effect_arpeggio_step) {
    if (channel.arp_step >= kArpeggioSteps) channel.arp_step = 0;  // keeps the index inside arp_offsets
    uint8_t semitones = channel.arp_offsets[channel.arp_step];
    channel.out_pitch = pitch_arpeggio_step(state, channel.out_pitch, semitones);
    channel.arp_step = uint8_t(channel.arp_step + 1);
    if (channel.arp_step == kArpeggioSteps) channel.arp_step = 0;
}
