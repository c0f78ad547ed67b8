// Waveform commands: vibrato, tremolo and tremor act on the tick's values
// only, never on the channel's base pitch or volume.
#include "player/effect_handlers.h"
#include "player/pitch.h"

namespace {

constexpr uint8_t kDepthUnit = 4;          // depth and speed: nibble x 4
constexpr uint32_t kWaveformMask = 3;      // four waveforms
constexpr uint32_t kWaveformLength = 256;

// The 8-bit position cannot leave its 256-entry waveform, and the mask keeps the wave at 0..3:
// wave 2 at position 10 reads entry 522.
int8_t waveform_at(const PlayerState& state, uint8_t wave, uint8_t position) {
    return state.waveform_table[position + kWaveformLength * (wave & kWaveformMask)];
}

}  // namespace

EFFECT_HANDLER(effect_vibrato_setup) {
    // A zero nibble keeps the earlier value, so depth and speed can be changed separately:
    // parameter 0x08 sets depth 32 and leaves the speed alone.
    if (param_y(state) != 0) channel.vibrato_depth = uint8_t(kDepthUnit * param_y(state));
    if (param_x(state) != 0) channel.vibrato_speed = uint8_t(kDepthUnit * param_x(state));
}

EFFECT_HANDLER(volcol_vibrato_speed) {
    if (state.cell_volume != 0) channel.vibrato_speed = uint8_t(kDepthUnit * state.cell_volume);
}

EFFECT_HANDLER(volcol_vibrato_depth) {
    if (state.cell_volume != 0) channel.vibrato_depth = uint8_t(kDepthUnit * state.cell_volume);
}

EFFECT_HANDLER(effect_vibrato_step) {
    int8_t w = waveform_at(state, channel.vibrato_wave, channel.vibrato_pos);
    auto d = int16_t(w * channel.vibrato_depth) >> 3;  // arithmetic: the sign is kept
    // Added to out_pitch, so the swing does not build up in channel.pitch. A sample of 64 at depth
    // 32 gives 2048 >> 3, a shift of 256.
    channel.out_pitch = clamp_pitch(state, int32_t(uint32_t(channel.out_pitch) + uint32_t(d)));
    if (!state.first_tick) channel.vibrato_pos = uint8_t(channel.vibrato_pos + channel.vibrato_speed);
}

EFFECT_HANDLER(effect_vibrato_slide_step) {
    effect_vibrato_step(state, channel, channel_index);
    effect_volume_slide_step(state, channel, channel_index);
}

EFFECT_HANDLER(effect_vibrato_waveform) { channel.vibrato_wave = uint8_t(state.cell_param & kWaveformMask); }

EFFECT_HANDLER(effect_tremolo_setup) {
    if (param_y(state) != 0) channel.tremolo_depth = uint8_t(kDepthUnit * param_y(state));
    if (param_x(state) != 0) channel.tremolo_speed = uint8_t(kDepthUnit * param_x(state));
}

EFFECT_HANDLER(effect_tremolo_step) {
    int8_t w = waveform_at(state, channel.tremolo_wave, channel.tremolo_pos);
    // A negative swing becomes a large byte and the sum wraps back: sample -64 at depth 32 gives
    // -32, stored as 224, and volume 40 becomes 8. Volume 20 becomes 244, whose top bit marks it
    // as negative; that test must precede the upper clamp, which would turn 244 into full volume.
    auto d = uint8_t((w * channel.tremolo_depth) >> 6);
    auto v = uint8_t(channel.out_volume + d);
    if (v & 0x80) v = 0;  // went below 0
    if (v > kVolumeMax) v = kVolumeMax;
    channel.out_volume = v;
    if (!state.first_tick) channel.tremolo_pos = uint8_t(channel.tremolo_pos + channel.tremolo_speed);
}

EFFECT_HANDLER(effect_tremolo_waveform) { channel.tremolo_wave = uint8_t(state.cell_param & kWaveformMask); }

EFFECT_HANDLER(effect_tremor_setup) {
    if (state.cell_param == 0) return;
    // Parameter 0x21 gives 3 sounding ticks in a cycle of 5. A zero parameter returns earlier and
    // lets the running cycle continue.
    channel.tremor_on = uint8_t(param_x(state) + 1);
    channel.tremor_cycle = uint8_t(param_x(state) + param_y(state) + 2);
    channel.tremor_count = 0;
}

EFFECT_HANDLER(effect_tremor_step) {
    // Tested before the count advances, so counts 0 to tremor_on - 1 sound. Only out_volume is
    // silenced; channel.volume survives for the sounding ticks.
    if (channel.tremor_count >= channel.tremor_on) channel.out_volume = 0;
    if (state.first_tick) return;
    channel.tremor_count = uint8_t(channel.tremor_count + 1);
    if (channel.tremor_count == channel.tremor_cycle) channel.tremor_count = 0;
}
