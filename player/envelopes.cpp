// Per-tick final values of a channel: volume scaling, fadeout, the volume and
// panning envelopes of its instrument, auto-vibrato, and the card's log
// volume and 16-step pan.
#include "player/envelopes.h"

#include "player/pitch.h"

namespace {

constexpr uint32_t kLastPointSlot = 11;     // envelopes hold 12 points
constexpr uint32_t kLastVolumeEntry = 256;  // volume_table has 257 entries
constexpr uint8_t kPanCentre = 32;          // panning envelope value that moves nothing
constexpr uint8_t kPanHalf = 128;
constexpr uint32_t kWaveformMask = 3;       // four waveforms in waveform_table
constexpr uint32_t kWaveformLength = 256;

struct Envelope {
    uint8_t count;  // index of the last point
    uint8_t sustain;
    uint8_t loop_start;
    uint8_t loop_end;
    const EnvelopePoint* points;
};

Envelope volume_envelope(const InstrumentRecord& record) {
    return {record.vol_env_count, record.vol_env_sustain, record.vol_env_loop_start, record.vol_env_loop_end,
            record.vol_env_points};
}

Envelope panning_envelope(const InstrumentRecord& record) {
    return {record.pan_env_count, record.pan_env_sustain, record.pan_env_loop_start, record.pan_env_loop_end,
            record.pan_env_points};
}

// Volume segments: 16-bit difference and tick, 32-bit product over the
// length as a signed 16-bit divisor, a 16-bit quotient.
int32_t volume_quotient(int16_t difference, uint16_t tick, uint16_t length) {
    int32_t divisor = int16_t(length);
    int32_t quotient = int32_t(difference) * int16_t(tick) / divisor;
    return int16_t(uint16_t(quotient));
}

// Panning segments: the product's low 16 bits over the length's low byte
// as a signed 8-bit divisor, an 8-bit quotient. A length of 256 has a zero
// low byte and would divide by zero: such a segment stays on its first value.
int32_t panning_quotient(int16_t difference, uint16_t tick, uint16_t length) {
    int32_t divisor = int8_t(uint8_t(length));
    if (divisor == 0) return 0;
    int32_t product = int16_t(uint16_t(uint32_t(int32_t(difference) * int16_t(tick))));
    return int8_t(uint8_t(product / divisor));
}

// One envelope step: the value shown on this tick, then the advance.
// Indexes beyond the 12 points (a bad count or loop index) stop on point 11
// instead of reading past the record; a segment of 0 ticks before the last
// point shows its first value and is left at once instead of dividing by 0.
uint8_t envelope_step(const Envelope& env, bool panning, uint32_t& point, uint16_t& tick, uint8_t key_on) {
    if (tick != 0 && uint8_t(point) == env.loop_end) point = env.loop_start;
    uint32_t p = uint8_t(point);
    if (p == env.count || p >= kLastPointSlot) {
        return uint8_t(env.points[p < kLastPointSlot ? p : kLastPointSlot].value);
    }
    const EnvelopePoint& here = env.points[p];
    const EnvelopePoint& next = env.points[p + 1];
    int32_t quotient = 0;
    if (here.ticks != 0) {
        auto difference = int16_t(uint16_t(next.value - here.value));
        quotient = panning ? panning_quotient(difference, tick, here.ticks)
                           : volume_quotient(difference, tick, here.ticks);
    }
    auto value = uint8_t(uint32_t(here.value) + uint32_t(quotient));

    if (tick == 0 && key_on != 0 && p == env.sustain) return value;  // held at sustain
    tick = uint16_t(tick + 1);
    if (tick >= here.ticks) {
        tick = 0;
        point = point + 1;
    }
    return value;
}

void scale_volume(const PlayerState& state, ChannelState& channel) {
    auto a = uint8_t((uint32_t(channel.out_volume) * state.master_volume) >> 6);
    auto b = uint16_t(uint32_t(a) * state.global_volume);
    auto m = uint16_t((uint32_t(b) * channel.fade_volume) >> 16);
    channel.out_volume = uint8_t(m >> 4);
}

void fade_out(ChannelState& channel, const InstrumentRecord& record) {
    if (channel.key_on != 0) return;
    channel.fade_volume = channel.fade_volume > record.fadeout ? uint16_t(channel.fade_volume - record.fadeout) : 0;
}

void shape_volume(ChannelState& channel, const InstrumentRecord& record) {
    uint8_t e = envelope_step(volume_envelope(record), false, channel.vol_env_point, channel.vol_env_tick,
                              channel.key_on);
    channel.out_volume = uint8_t((uint32_t(e) * channel.out_volume) >> 6);
}

void shape_panning(ChannelState& channel, const InstrumentRecord& record) {
    uint8_t value = envelope_step(panning_envelope(record), true, channel.pan_env_point, channel.pan_env_tick,
                                  channel.key_on);
    auto e = int8_t(uint8_t(value - kPanCentre));
    int32_t pan = channel.out_panning;
    int32_t room = pan < kPanHalf ? pan : 255 - pan;
    // Arithmetic shift: rounds toward minus infinity; the sum wraps at 8 bits.
    auto move = int16_t(e * room) >> 5;
    channel.out_panning = uint8_t(pan + move);
}

// A wave number above 3 would index past the four waveforms: it is masked.
void auto_vibrato(const PlayerState& state, ChannelState& channel, const InstrumentRecord& record) {
    uint32_t wave = record.autovib_wave & kWaveformMask;
    int8_t w = state.waveform_table[channel.autovib_pos + kWaveformLength * wave];
    auto product = int16_t(w * int8_t(record.autovib_depth));
    auto v = int8_t(uint8_t(uint16_t(product) >> 4));
    if (channel.autovib_sweep < record.autovib_sweep) {
        // Never a zero divisor: the instrument's sweep is above the channel's.
        // A quotient that overflows the byte (sweeps above 127) keeps its low 8 bits.
        int32_t scaled = int16_t(v * int8_t(channel.autovib_sweep)) / int8_t(record.autovib_sweep);
        v = int8_t(uint8_t(scaled));
        channel.autovib_sweep = uint8_t(channel.autovib_sweep + 1);
    }
    auto raise = int8_t(uint8_t(-int32_t(v)));  // -(-128) stays -128 in a byte
    channel.out_pitch = clamp_pitch(state, int32_t(uint32_t(channel.out_pitch) + uint32_t(int32_t(raise))));
    channel.autovib_pos = uint8_t(channel.autovib_pos + record.autovib_rate);
}

void card_values(const PlayerState& state, ChannelState& channel) {
    // A volume above 128 (module defaults, a master volume above 64, or an
    // envelope position set inside a loop-end segment, whose tick then runs
    // past the shorter loop-start segment and overshoots its values) would
    // read past the table otherwise: the index stops at its last entry.
    uint32_t entry = 2u * channel.out_volume;
    channel.gf1_volume = state.volume_table[entry < kLastVolumeEntry ? entry : kLastVolumeEntry];
    channel.gf1_pan = uint8_t(channel.out_panning >> 4);
}

}  // namespace

void apply_envelopes(PlayerState& state, ChannelState& channel) {
    if (channel.instrument_ptr != nullptr) {
        const InstrumentRecord& record = *channel.instrument_ptr;
        scale_volume(state, channel);
        fade_out(channel, record);
        shape_volume(channel, record);
        shape_panning(channel, record);
        auto_vibrato(state, channel, record);
    }
    card_values(state, channel);
}
