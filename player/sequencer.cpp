// The row sequencer: counts ticks, follows the order list and jumps, decodes
// packed rows and runs every channel's handlers once per tick.
#include "player/sequencer.h"

#include <cstring>

#include "player/effects.h"
#include "player/envelopes.h"
#include "player/pitch.h"
#include "player/sequencer_seam.h"
#include "player/trigger.h"

namespace {

uint32_t read_u32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// A channel count above 32 would run past the channel records; the bounds
// check refuses such modules, and this keeps the program inside them anyway.
uint32_t channel_limit(const PlayerState& state) {
    return state.header.channel_count < kChannels ? state.header.channel_count : kChannels;
}

void reset_tick_values(PlayerState& state) {
    for (uint32_t i = 0; i < channel_limit(state); ++i) {
        ChannelState& channel = state.channels[i];
        channel.out_volume = channel.volume;
        channel.out_panning = channel.panning;
        channel.out_pitch = channel.pitch;
    }
}

// Reads packed pattern data without ever passing the module's end: there
// every byte reads as a row end, so a row or a pattern cut short plays empty.
struct PatternReader {
    const uint8_t* pos;
    const uint8_t* end;

    uint8_t peek() const { return pos < end ? *pos : kRowEnd; }
    uint8_t take() { return pos < end ? *pos++ : kRowEnd; }
    void step(uint32_t bytes) { pos = bytes < uint32_t(end - pos) ? pos + bytes : end; }
    // Steps over the parts an entry's flags announce.
    void step_over(uint8_t flags) {
        step((flags & kEntryNote ? 2 : 0) + (flags & kEntryVolume ? 1 : 0) + (flags & kEntryEffect ? 2 : 0));
    }
};

PatternReader reader_at(const PlayerState& state, const uint8_t* pos) { return {pos, state.module_end}; }

// Entries are stepped over by their flags alone; only zero bytes end rows.
void skip_rows(PatternReader& reader, uint32_t rows) {
    while (rows != 0) {
        uint8_t flags = reader.take();
        if (flags == kRowEnd) {
            --rows;
            continue;
        }
        reader.step_over(flags);
    }
}

// The row count of the order's pattern and the address of its first row. A
// pattern that is missing (offset 0 names the header), lies past the module's
// end or has no rows plays as one empty row, read at the module's end.
uint32_t load_pattern(const PlayerState& state, const uint8_t*& first_row) {
    const uint8_t* pattern = state.header.pattern_offsets[state.header.order_list[state.order & 0xFF]];
    const uintptr_t offset = uintptr_t(pattern) - uintptr_t(state.module);
    const uintptr_t size = uintptr_t(state.module_end) - uintptr_t(state.module);
    uint32_t rows = offset != 0 && size >= 4 && offset <= size - 4 ? read_u32(pattern) : 0;
    if (rows == 0) {
        first_row = state.module_end;
        return 1;
    }
    first_row = pattern + 4;
    return rows;
}

// A pattern is over or a jump is pending: move to the next order.
void change_order(PlayerState& state) {
    if (state.next_order == kNone32) {
        state.next_order = state.order + 1;
        state.next_row = 0;
    }
    // Tested before the wrap: a jump to the current order keeps the loops.
    if (state.next_order != state.order) {
        for (ChannelState& channel : state.channels) {
            channel.loop_count = 0;
            channel.loop_row = 0;
        }
    }
    state.order = state.next_order < state.header.order_count ? state.next_order : state.header.restart_order;
    state.next_order = kNone32;
    ++state.pattern_starts;

    const uint8_t* first_row = nullptr;
    state.pattern_rows = load_pattern(state, first_row);
    // A target row at or beyond the pattern's row count would walk past its
    // data: such a target enters the pattern's last row instead.
    if (state.next_row >= state.pattern_rows) state.next_row = state.pattern_rows - 1;
    state.row = state.next_row;
    PatternReader reader = reader_at(state, first_row);
    skip_rows(reader, state.next_row);
    state.pattern_pos = reader.pos;
    state.next_row = 0;
}

void decode_entry(PlayerState& state, ChannelState& channel, uint32_t index, PatternReader& reader) {
    uint8_t flags = reader.take();
    if (flags & kEntryNote) {
        state.cell_note = reader.take();
        state.cell_instrument = reader.take();
    }
    if (flags & kEntryVolume) state.cell_volume = reader.take();
    if (flags & kEntryEffect) {
        state.cell_effect = reader.take();
        state.cell_param = reader.take();
    }
    state.delayed_trigger = 0;
    trigger_note(state, channel);
    channel.volume_command = uint8_t(state.cell_volume >> 4);
    state.cell_volume = uint8_t(state.cell_volume & 0x0F);
    dispatch_effect(state, channel, index, kTick0VolumeColumn + channel.volume_command);
    if (state.cell_effect < kEffectCount) {
        channel.effect = state.cell_effect;
        dispatch_effect(state, channel, index, kTick0Effect + state.cell_effect);
    }
}

void decode_row(PlayerState& state) {
    PatternReader reader = reader_at(state, state.pattern_pos);
    for (uint32_t i = 0; i < channel_limit(state); ++i) {
        ChannelState& channel = state.channels[i];
        state.cell_note = state.cell_instrument = state.cell_volume = state.cell_effect = state.cell_param = 0;
        channel.effect = kNoEffect;
        if (reader.peek() == kRowEnd || (reader.peek() & kEntryChannelMask) != i) continue;
        decode_entry(state, channel, i, reader);
    }
    // Entries out of channel order, repeated or for channels at or above the
    // channel count are left over: stepped over, so the next row starts at
    // this row's end.
    while (reader.peek() != kRowEnd) reader.step_over(reader.take());
    reader.take();  // the row's terminating zero
    state.pattern_pos = reader.pos;
}

void run_channels(PlayerState& state) {
    for (uint32_t i = 0; i < channel_limit(state); ++i) {
        ChannelState& channel = state.channels[i];
        dispatch_effect(state, channel, i, kPerTickVolumeColumn + channel.volume_command);
        if (channel.effect < kEffectCount) dispatch_effect(state, channel, i, kPerTickEffect + channel.effect);
        apply_envelopes(state, channel);
        pitch_frequency_step(state, channel);
    }
}

}  // namespace

void player_tick() {
    PlayerState& state = *state_anchor;
    state.first_tick = 0;
    reset_tick_values(state);
    state.tick = uint8_t(state.tick + 1);
    if (state.tick == state.speed) {
        state.tick = 0;
        if (state.pattern_delay != 0) {
            --state.pattern_delay;  // the row repeats, nothing is decoded
        } else {
            state.first_tick = 1;
            ++state.row;
            if (state.next_order != kNone32 || state.row >= state.pattern_rows) change_order(state);
            decode_row(state);
        }
    }
    run_channels(state);
}

const EffectHandler* sequencer_dispatch_table = effect_dispatch_table;

void dispatch_effect(PlayerState& state, ChannelState& channel, uint32_t channel_index, uint32_t index) {
    if (index < kEffectTableSize) sequencer_dispatch_table[index](state, channel, channel_index);
}
