// Helpers for the note, envelope and effect tests: a player without a card on
// a caller block, small modules built in memory, ticks played with
// player_tick and one channel field recorded per tick.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "player/effects.h"
#include "player/envelopes.h"
#include "player/module_check.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "player/trigger.h"
#include "tests/support/module_builder.h"

namespace notes {

using module_builder::Cell;
using module_builder::Envelope;
using module_builder::Instrument;
using module_builder::ModuleBuilder;
using module_builder::Pattern;
using module_builder::Sample;

struct alignas(64) StateBlock {
    uint8_t bytes[kPlayerBlockBytes];
};

constexpr int32_t kWideMinPitch = -1000000;
constexpr int32_t kWideMaxPitch = 1000000;

// One sample (volume 40, panning 60, relative pitch r) for every note.
inline Instrument single_sample_instrument(int16_t relative_pitch = 0) {
    Instrument instrument;
    Sample sample;
    sample.start = 0x100;
    sample.loop_start = 0x180;
    sample.end = 0x200;
    sample.default_volume = 40;
    sample.default_panning = 60;
    sample.relative_pitch = relative_pitch;
    instrument.samples.push_back(sample);
    return instrument;
}

constexpr uint8_t kNoIndex = 255;  // sustain or loop index that matches no point

// An envelope of (ticks, value) points; its count is the last point's index
// unless given.
inline Envelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, uint8_t sustain = kNoIndex,
                         uint8_t loop_start = 0, uint8_t loop_end = kNoIndex,
                         std::optional<uint8_t> count = std::nullopt) {
    return Envelope{std::move(points), sustain, loop_start, loop_end, count};
}

// One pattern of the given rows at order 0; linear mode with wide pitch
// limits unless the caller changes the header afterwards.
inline ModuleBuilder song(uint8_t speed, const std::vector<std::vector<Cell>>& rows,
                          const Instrument& instrument = single_sample_instrument()) {
    ModuleBuilder builder;
    builder.header.initial_speed = speed;
    builder.header.flags = kFlagLinear;
    builder.header.min_pitch = kWideMinPitch;
    builder.header.max_pitch = kWideMaxPitch;
    Pattern pattern(uint32_t(rows.size()));
    for (uint32_t row = 0; row < rows.size(); ++row) pattern.at(row, rows[row]);
    builder.orders({0}).pattern(0, pattern).instrument(1, instrument);
    return builder;
}

// Channel 0 cells: an effect (always written, so effect 0 with parameter 0
// is a real entry) with an optional volume byte; a note with instrument,
// effect and volume; a volume byte alone.
inline Cell fx(uint8_t effect, uint8_t param, uint8_t volume = 0) {
    int parts = kEntryEffect | (volume ? kEntryVolume : 0);
    return Cell{0, 0, 0, volume, effect, param, parts};
}
inline Cell note(uint8_t n, uint8_t instrument = 1, uint8_t effect = 0, uint8_t param = 0, uint8_t volume = 0) {
    return Cell{0, n, instrument, volume, effect, param};
}
inline Cell vol(uint8_t volume) { return Cell{0, 0, 0, volume}; }

using Field = int64_t (*)(const PlayerState&, const ChannelState&);

// A song of channel-0 rows played to its end, one field recorded per tick.
struct RowCase {
    const char* name;
    uint8_t speed;
    std::vector<std::vector<Cell>> rows;
    Field field;
    std::vector<int64_t> expected;
    uint8_t flags = kFlagLinear;
    int32_t min_pitch = kWideMinPitch;
    int32_t max_pitch = kWideMaxPitch;
};

class NotesTest : public testing::Test {
protected:
    std::unique_ptr<StateBlock> block = std::make_unique<StateBlock>();
    std::vector<uint8_t> module;

    PlayerState& state() { return *reinterpret_cast<PlayerState*>(block->bytes); }
    ChannelState& channel(uint32_t index = 0) { return state().channels[index]; }

    // past_check: a module that the bounds check refuses is loaded all the
    // same (player_load), to try the player's own limits beyond the check's.
    void start(const ModuleBuilder& builder, bool past_check = false) {
        module = builder.build();
        if (player_init(0, block->bytes, 65536, module.data(), uint32_t(module.size()), 1) != 1) {
            ASSERT_TRUE(past_check) << module_check(module.data(), module.size()).fault;
            player_load(state(), module.data(), uint32_t(module.size()));
        }
        // Hooking the timer, player_start's last step, needs a running PC and
        // throws without one; these tests run the ticks themselves.
        try {
            player_start(0);
        } catch (...) {
        }
    }

    const InstrumentRecord* record(uint32_t number) {
        return reinterpret_cast<const InstrumentRecord*>(state().header.instrument_offsets[number - 1]);
    }

    // Plays ticks, recording value() after each one. Before each tick the
    // one-shot voice requests are taken back as the card's output update
    // would, so a request seen after a tick was made by that tick.
    std::vector<int64_t> play(uint32_t ticks, const std::function<int64_t()>& value) {
        std::vector<int64_t> values;
        for (uint32_t i = 0; i < ticks; ++i) {
            for (ChannelState& c : state().channels) {
                c.restart = 0;
                c.set_loop = 0;
                c.start_offset = kNone32;
            }
            player_tick();
            values.push_back(value());
        }
        return values;
    }

    void check_rows(const RowCase& c, const Instrument& instrument = single_sample_instrument()) {
        ModuleBuilder builder = song(c.speed, c.rows, instrument);
        builder.header.flags = c.flags;
        builder.header.min_pitch = c.min_pitch;
        builder.header.max_pitch = c.max_pitch;
        start(builder);
        uint32_t ticks = uint32_t(c.rows.size()) * c.speed;
        EXPECT_EQ(play(ticks, [&] { return c.field(state(), channel()); }), c.expected) << c.name;
    }

    // Runs one table entry for channel 0 with the given cell parameter.
    void run(uint32_t index, uint8_t param = 0) {
        state().cell_param = param;
        effect_dispatch_table[index](state(), channel(), 0);
    }
};

}  // namespace notes
