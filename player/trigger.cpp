// Note triggering: a pattern cell's note and instrument columns into one
// channel's state and its one-shot voice requests.
#include "player/trigger.h"

#include "player/mxm_effects.h"
#include "player/pitch.h"

namespace {

constexpr uint32_t kOffsetUnit = 256;             // sample offset: parameter x 256 addresses
constexpr uint16_t kFadeFull = 0x8000;

bool is_portamento_cell(const PlayerState& state) {
    return state.cell_effect == kFxTonePorta || state.cell_effect == kFxTonePortaVolSlide ||
           state.cell_volume >= kVolTonePorta;
}

bool linear_mode(const PlayerState& state) { return (state.header.flags & kFlagLinear) != 0; }

// A count above the 128 slots would index past instrument_offsets, so the
// slots bound the accepted numbers as well as the count.
bool instrument_valid(const PlayerState& state, uint8_t number) {
    return number != 0 && number <= state.header.instrument_count && number <= kMaxInstruments;
}

void load_sample(PlayerState& state, ChannelState& channel, const InstrumentRecord* record,
                 const SampleHeader& sample, uint8_t note) {
    channel.voice_on = 1;
    channel.set_loop = 1;
    channel.sample_start = read_u24(sample.start);
    channel.loop_start = read_u24(sample.loop_start);
    channel.sample_end = read_u24(sample.end);
    channel.voice_mode = sample.voice_mode;
    if (state.cell_instrument != 0) {
        channel.instrument_ptr = record;
        channel.default_volume = sample.default_volume;
        channel.default_panning = sample.default_panning;
    }
    channel.relative_pitch = sample.relative_pitch;
    int32_t pitch = note_to_pitch(note, channel.relative_pitch, linear_mode(state));
    channel.pitch = pitch;
    channel.out_pitch = pitch;
    channel.porta_target = pitch;
    if (state.cell_effect == kFxSampleOffset) {
        if (state.cell_param != 0) channel.offset_mem = state.cell_param;
        channel.start_offset = uint32_t(channel.offset_mem) * kOffsetUnit;
    } else {
        channel.start_offset = 0;
    }
    // The waveform selections stay: only positions and counters restart.
    channel.vibrato_pos = 0;
    channel.tremolo_pos = 0;
    channel.arp_step = 0;
    channel.retrig_count = 0;
    channel.tremor_count = 0;
}

// Returns false when the note's sample map entry names no sample: the
// restart request stays, so the voice falls silent at the next update.
bool start_new_note(PlayerState& state, ChannelState& channel, uint8_t note) {
    channel.restart = 1;
    const auto* record =
        reinterpret_cast<const InstrumentRecord*>(state.header.instrument_offsets[channel.instrument - 1]);
    uint8_t sample_number = record->sample_map[note - 1];
    if (sample_number >= record->sample_count) return false;
    load_sample(state, channel, record, instrument_samples(record)[sample_number], note);
    return true;
}

void key_on_reset(PlayerState& state, ChannelState& channel) {
    // A delayed trigger keeps what the row's volume column set on tick 0.
    if (state.delayed_trigger != 1) {
        channel.volume = channel.default_volume;
        channel.out_volume = channel.default_volume;
        if (!(state.header.flags & kFlagKeepPanning)) {
            channel.panning = channel.default_panning;
            channel.out_panning = channel.default_panning;
        }
    }
    channel.fade_volume = kFadeFull;
    channel.autovib_pos = 0;
    channel.autovib_sweep = 0;
    channel.vol_env_point = 0;
    channel.vol_env_tick = 0;
    channel.pan_env_point = 0;
    channel.pan_env_tick = 0;
}

}  // namespace

void trigger_note(PlayerState& state, ChannelState& channel) {
    state.portamento_note = is_portamento_cell(state) ? 1 : 0;

    // Notes above 97 would index past the 96 sample map entries: they are
    // taken as no note at all (no key off either).
    uint8_t note = state.cell_note;
    if (note == kNoteKeyOff) channel.key_on = 0;
    if (note > kNoteCount) note = 0;

    if (instrument_valid(state, state.cell_instrument)) channel.instrument = state.cell_instrument;
    if (channel.instrument == 0) return;

    if (note != 0) {
        // Tested on the cell: a rejected number still keys the note on.
        if (state.cell_instrument != 0) channel.key_on = 1;
        channel.last_note = note;
        if (state.cell_effect == kFxNoteDelay && state.cell_param != 0) return;
        if (state.portamento_note == 1) {
            channel.porta_target = note_to_pitch(note, channel.relative_pitch, linear_mode(state));
        } else if (!start_new_note(state, channel, note)) {
            return;
        }
    }

    if (channel.key_on == 0 || state.cell_instrument == 0) return;
    key_on_reset(state, channel);
}
