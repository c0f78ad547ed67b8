// Note control: key off, note cut, note delay, the two retriggers and the
// envelope position.
#include "player/effect_handlers.h"
#include "player/trigger.h"

namespace {

constexpr uint8_t kRetrigNone = 0;        // x = 0 and 8 leave the volume alone
constexpr uint8_t kRetrigNoneToo = 8;
constexpr uint8_t kRetrigFiveEighths = 6;
constexpr uint8_t kRetrigHalf = 7;
constexpr uint8_t kRetrigThreeHalves = 14;
constexpr uint8_t kRetrigDouble = 15;
constexpr uint32_t kLastPointSlot = 11;   // envelopes hold 12 points

// Volume change of a multi retrigger, in 8-bit arithmetic.
uint8_t retrig_volume(uint8_t v, uint8_t x) {
    auto b = uint8_t(1u << ((x + 7) % 8));
    switch (x) {
        case kRetrigFiveEighths: return uint8_t(uint8_t(v + (v >> 2)) >> 1);
        case kRetrigHalf: return uint8_t(v >> 1);
        case kRetrigThreeHalves: return uint8_t(v + (v >> 1));
        case kRetrigDouble: {
            auto doubled = uint8_t(v << 1);
            return (doubled & 0x80) ? uint8_t(doubled - 1) : doubled;
        }
        default: return x < kRetrigNoneToo ? uint8_t(v - b) : uint8_t(v + b);
    }
}

// Walks position t from point 0. Besides the envelope's last point the walk
// also stops at point 11, so a bad count never leads it past the 12 points.
void walk_envelope(uint8_t count, const EnvelopePoint* points, uint16_t position, uint32_t& point, uint16_t& tick) {
    uint32_t i = 0;
    uint16_t t = position;
    while (i != count && i < kLastPointSlot) {
        uint16_t length = points[i].ticks;
        if (t < length) {
            point = i;
            tick = t;
            return;
        }
        t = uint16_t(t - length);
        ++i;
    }
    point = i;
    tick = 0;
}

}  // namespace

// Shared by K, E9, EC and ED: each reads tick_param in its own step.
EFFECT_HANDLER(effect_tick_param_store) { channel.tick_param = state.cell_param; }

EFFECT_HANDLER(effect_key_off_step) {
    if (!state.first_tick && state.tick == channel.tick_param) channel.key_on = 0;
}

EFFECT_HANDLER(effect_note_cut_step) {
    if (!state.first_tick && state.tick == channel.tick_param) store_volume(channel, 0);
}

// The cell is rebuilt for trigger_note; cell_param keeps its value.
EFFECT_HANDLER(effect_note_delay_step) {
    if (state.first_tick || state.tick != channel.tick_param) return;
    state.delayed_trigger = 1;
    state.cell_note = channel.last_note;
    state.cell_instrument = channel.instrument;
    state.cell_effect = kNoEffect;
    state.cell_volume = 0;
    trigger_note(state, channel);
    state.delayed_trigger = 0;
}

EFFECT_HANDLER(effect_retrigger_step) {
    if (channel.tick_param != 0 && state.tick % channel.tick_param == 0) channel.start_offset = 0;
}

EFFECT_HANDLER(effect_multi_retrig_setup) {
    if (state.cell_param == 0) return;
    channel.retrig_interval = param_y(state);
    channel.retrig_volume = param_x(state);
    channel.retrig_count = 0;
}

// Restarts every retrig_interval + 1 ticks; the count runs on across rows.
EFFECT_HANDLER(effect_multi_retrig_step) {
    uint8_t k = channel.retrig_count;
    channel.retrig_count = uint8_t(k + 1);
    if (k != channel.retrig_interval) return;
    channel.retrig_count = 0;
    channel.start_offset = 0;
    uint8_t x = channel.retrig_volume;
    if (x == kRetrigNone || x == kRetrigNoneToo) return;
    uint8_t v = retrig_volume(channel.volume, x);
    if (int8_t(v) < 0) v = 0;
    if (v > kVolumeMax) v = kVolumeMax;
    store_volume(channel, v);
}

EFFECT_HANDLER(effect_set_envelope_position) {
    const InstrumentRecord* record = channel.instrument_ptr;
    if (record == nullptr) return;
    walk_envelope(record->vol_env_count, record->vol_env_points, state.cell_param, channel.vol_env_point,
                  channel.vol_env_tick);
    walk_envelope(record->pan_env_count, record->pan_env_points, state.cell_param, channel.pan_env_point,
                  channel.pan_env_tick);
}
