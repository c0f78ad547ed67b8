// The row sequencer: position rules, row decode and dispatch order, pattern
// delay, order changes and the row skip after a jump.
#include <gtest/gtest.h>

#include <utility>

#include "player/mxm_effects.h"
#include "tests/player/sequencer_recorder.h"

namespace {

using namespace module_builder;

// Under RecordingFixture the table entries only record, and no behaviour is installed for this
// index, so parameters such as 0x21 act purely as labels and leave speed and tempo alone.
constexpr uint8_t kMarkEffect = kFxSpeedTempo;  // its parameter tells which row was decoded

// Orders 0, 1, 2 playing patterns of 3, 2 and 1 rows; every row marks itself
// on channel 0 with parameter 16 x pattern + row.
std::vector<uint8_t> three_order_module(uint8_t speed, uint32_t restart) {
    ModuleBuilder b;
    b.header.channel_count = 2;
    b.header.initial_speed = speed;
    b.orders({0, 1, 2});
    b.header.restart_order = restart;
    const uint32_t rows[] = {3, 2, 1};
    for (uint32_t p = 0; p < 3; ++p) {
        Pattern pattern(rows[p]);
        // Patterns here have fewer than 16 rows, so each (pattern, row) pair gets its own value:
        // row 1 of pattern 1 is marked 17, row 0 of pattern 2 is marked 32.
        for (uint32_t r = 0; r < rows[p]; ++r) pattern.at(r, {{0, 0, 0, 0, kMarkEffect, uint8_t(16 * p + r)}});
        b.pattern(p, pattern);
    }
    return b.build();
}

// Adds a way to recognise the decoded row to the recording fixture. Checking the mark as well as
// row() and order() shows that the reported position and the cell data actually read agree.
class Sequencer : public RecordingFixture {
protected:
    // Parameter of the mark decoded by the last tick, or -1 if none was.
    int decoded_mark() {
        // The plain effect number is compared with the table index, so this matches the handler
        // run at decode and not the per-tick one, which is recorded at kPerTickEffect +
        // kMarkEffect. It looks only at calls since recorded_calls was last cleared.
        for (const HandlerCall& c : recorded_calls)
            if (c.index == kMarkEffect && c.channel == 0) return c.param;
        return -1;
    }
};

TEST_F(Sequencer, PositionFollowsTheOrderListAndWrapsToRestart) {
    struct Case {
        uint8_t speed;
        uint32_t start_order;
        uint32_t restart;
    };
    // Speed 0 is the odd case: the stored tick is uint8_t(0 - 1) = 255 and a row lasts 256 ticks,
    // because the 8-bit tick counter has to wrap before it meets the speed again.
    const Case cases[] = {{2, 0, 1}, {1, 0, 0}, {3, 2, 1}, {0, 1, 2}};
    const uint32_t pattern_rows[] = {3, 2, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << int(c.speed) << " start " << c.start_order);
        load_and_start(three_order_module(c.speed, c.restart), c.start_order);
        EXPECT_EQ(row(), 0u);
        EXPECT_EQ(order(), c.start_order);
        // Starting on the last tick of a row makes the very first player_tick() begin a new one,
        // so row 0 of the start order is decoded on call 1 and not after a full row of waiting.
        EXPECT_EQ(state().tick, uint8_t(c.speed - 1));
        // The rows in playing order: the start order to the end, then from restart on.
        std::vector<std::pair<uint32_t, uint32_t>> rows;  // (order, row)
        // The size is tested only between orders, so the list ends with a whole pattern and holds
        // at least the 40 rows indexed below. With start 2 and restart 1 it begins (2,0), (1,0),
        // (1,1), (2,0).
        for (uint32_t o = c.start_order; rows.size() < 40; o = o + 1 < 3 ? o + 1 : c.restart)
            for (uint32_t r = 0; r < pattern_rows[o]; ++r) rows.push_back({o, r});
        uint32_t ticks_per_row = c.speed ? c.speed : 256;
        for (uint32_t call = 1; call <= 40 * ticks_per_row; ++call) {
            // player_tick() is called directly here, so the log must be emptied by hand; otherwise
            // decoded_mark() would find the mark of an earlier row on ticks that decode nothing.
            recorded_calls.clear();
            player_tick();
            // Calls count from 1. At speed 2, calls 1 and 2 give index 0 and calls 3 and 4 give
            // index 1; only the odd calls start a row.
            auto [o, r] = rows[(call - 1) / ticks_per_row];
            bool starts_row = (call - 1) % ticks_per_row == 0;
            ASSERT_EQ(order(), o) << "call " << call;
            ASSERT_EQ(row(), r) << "call " << call;
            ASSERT_EQ(state().first_tick, starts_row ? 1 : 0) << "call " << call;
            ASSERT_EQ(state().tick, (call - 1) % ticks_per_row) << "call " << call;
            ASSERT_EQ(decoded_mark(), starts_row ? int(16 * o + r) : -1) << "call " << call;
        }
    }
}

TEST_F(Sequencer, PatternDelayRepeatsTheRowWithoutDecoding) {
    load_and_start(three_order_module(3, 0));
    player_tick();  // decodes row 0
    // Set between ticks, in place of an effect handler. Two repeats of a 3-tick row keep row 0 for
    // (1 + 2) x 3 = 9 calls, of which the first has already run.
    state().pattern_delay = 2;
    for (uint32_t call = 2; call <= 9; ++call) {
        std::vector<HandlerCall> calls = tick_calls();
        EXPECT_EQ(row(), 0u) << call;
        EXPECT_EQ(state().first_tick, 0) << call;
        // The tick counter still restarts at 0 on calls 4 and 7, while first_tick stays 0. That
        // pair of values is what tells a repeat from a newly decoded row.
        EXPECT_EQ(state().tick, (call - 1) % 3) << call;
        // Only the per-tick handlers run: both channels' column, channel 0's effect.
        ASSERT_EQ(calls.size(), 3u) << call;
        EXPECT_EQ(calls[0].index, kPerTickVolumeColumn + 0);
        EXPECT_EQ(calls[1].index, kPerTickEffect + kMarkEffect);
        EXPECT_EQ(calls[2].index, kPerTickVolumeColumn + 0);
        EXPECT_EQ(calls[2].channel, 1u);
    }
    EXPECT_EQ(state().pattern_delay, 0);
    tick_calls();
    EXPECT_EQ(row(), 1u);
    EXPECT_EQ(state().first_tick, 1);
    EXPECT_EQ(decoded_mark(), 1);
}

// Orders 0, 1, 0, 2 of four-row patterns; restart at order 1. Channel 1 holds
// an entry that announces every part with zero bytes, which only a skip by
// flags steps over correctly.
std::vector<uint8_t> jump_module() {
    ModuleBuilder b;
    b.header.channel_count = 3;
    b.header.initial_speed = 2;
    b.orders({0, 1, 0, 2});
    b.header.restart_order = 1;
    for (uint32_t p = 0; p < 3; ++p) {
        Pattern pattern(4);
        for (uint32_t r = 0; r < 4; ++r)
            pattern.at(r, {{0, 0, 0, 0, kMarkEffect, uint8_t(16 * p + r)},
                           {1, 0, 0, 0, 0, 0, kEntryNote | kEntryVolume | kEntryEffect},
                           {2, 49, 1, 0x10, 0x34, 0}});
        b.pattern(p, pattern);
    }
    return b.build();
}

// Each case requests a position in the middle of a row and checks the row entered next, the loop
// fields, and the row after that. At speed 2 the second tick finishes the old row and the third
// enters the target.
TEST_F(Sequencer, JumpsWrapClampAndKeepLoopStateOnlyForTheSameOrder) {
    struct Case {
        const char* what;
        uint32_t from_order, next_order, next_row;
        uint32_t order, row;  // entered
        bool loops_kept;
    };
    // An order at or past the count of 4 goes to restart order 1 with the requested row kept, and
    // a row past the end becomes row 3. Loop state depends on the order as requested: asking for 4
    // while in order 1 ends up in order 1 again, yet still clears the loops.
    const Case cases[] = {
        {"to another order", 0, 3, 0, 3, 0, false},
        {"into a later row, skipping by flags", 0, 3, 3, 3, 3, false},
        {"to order_count", 0, 4, 0, 1, 0, false},
        {"far past the end", 0, 200, 2, 1, 2, false},
        {"to the current order", 0, 0, 2, 0, 2, true},
        {"past the end, wrapping back to the current order", 1, 4, 1, 1, 1, false},
        {"to a row past the pattern: its last row", 0, 1, 9, 1, 3, false},
        {"to the current order at the row count: its last row", 2, 2, 4, 2, 3, true},
    };
    const uint32_t pattern_of_order[] = {0, 1, 0, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_and_start(jump_module(), c.from_order);
        player_tick();
        // Non-zero values on every channel record, including those past channel_count, so that
        // both clearing and keeping are visible; the check below covers the same full set.
        for (ChannelState& channel : state().channels) channel.loop_count = 5, channel.loop_row = 7;
        state().next_order = c.next_order;
        state().next_row = c.next_row;
        player_tick();
        tick_calls();
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(row(), c.row);
        // The request is used up on entry. If it stayed pending, the following row would jump
        // again instead of advancing, which the last part of this test would show.
        EXPECT_EQ(state().next_order, kNone32);
        EXPECT_EQ(state().next_row, 0u);
        EXPECT_EQ(decoded_mark(), int(16 * pattern_of_order[c.order] + c.row));
        for (const ChannelState& channel : state().channels) {
            EXPECT_EQ(channel.loop_count, c.loops_kept ? 5 : 0);
            EXPECT_EQ(channel.loop_row, c.loops_kept ? 7 : 0);
        }
        // From the entered row the pattern goes on as usual.
        player_tick();
        tick_calls();
        uint32_t next_row = c.row + 1 < 4 ? c.row + 1 : 0;
        // Leaving the last order leads to the restart order: from order 3, row 3, the next row is
        // order 1, row 0, with mark 16.
        uint32_t next_order = c.row + 1 < 4 ? c.order : (c.order + 1 < 4 ? c.order + 1 : 1);
        EXPECT_EQ(order(), next_order);
        EXPECT_EQ(row(), next_row);
        EXPECT_EQ(decoded_mark(), int(16 * pattern_of_order[next_order] + next_row));
    }
}

// Row 0 sets up carried state; row 1 is the one looked at.
std::vector<uint8_t> dispatch_module() {
    ModuleBuilder b;
    b.header.channel_count = 4;
    b.header.initial_speed = 2;
    b.orders({0});
    b.pattern(0, Pattern(2)
                     .at(0, {{1, 0, 0, 0x70, 0x04, 0x11}, {3, 0, 0, 0xC8}})
                     .at(1, {{0, 49, 1, 0x65, 0x0A, 0x12}, {2, 0, 0, 0, 0x40, 0x01}, {3, 0, 0, 0, 0, 0, 0}}));
    return b.build();
}

TEST_F(Sequencer, RowDecodeDispatchesInChannelOrderThenRunsEveryChannel) {
    load_and_start(dispatch_module());
    player_tick();
    player_tick();
    struct Expected {
        uint32_t index, channel;
        uint8_t volume, effect, param, channel_effect, volume_command;
    };
    // The volume byte 0x65 splits into command 6, which picks the handler, and value 5, which
    // stays in the cell. The channel's effect reads kNoEffect during the column handler and is set
    // only before the effect handler. An entry without parts resets the command to 0 and still
    // runs effect 0.
    const Expected decode_tick[] = {
        // Decode: volume column first (low nibble left in the cell), then the effect.
        {kTick0VolumeColumn + 6, 0, 5, 0x0A, 0x12, kNoEffect, 6},
        {kTick0Effect + 0x0A, 0, 5, 0x0A, 0x12, 0x0A, 6},
        {kTick0VolumeColumn + 0, 2, 0, 0x40, 0x01, kNoEffect, 0},  // effect 0x40 is ignored
        {kTick0VolumeColumn + 0, 3, 0, 0, 0, kNoEffect, 0},        // an entry with no parts
        {kTick0Effect + 0, 3, 0, 0, 0, 0, 0},
        // Per tick, every channel; channel 1 has no entry: its column carries on, its effect stops.
        {kPerTickVolumeColumn + 6, 0, 0, 0, 0, 0x0A, 6},
        {kPerTickEffect + 0x0A, 0, 0, 0, 0, 0x0A, 6},
        {kPerTickVolumeColumn + 7, 1, 0, 0, 0, kNoEffect, 7},
        {kPerTickVolumeColumn + 0, 2, 0, 0, 0, kNoEffect, 0},
        {kPerTickVolumeColumn + 0, 3, 0, 0, 0, 0, 0},
        {kPerTickEffect + 0, 3, 0, 0, 0, 0, 0},
    };
    std::vector<HandlerCall> calls = tick_calls();
    ASSERT_EQ(row(), 1u);
    ASSERT_EQ(calls.size(), std::size(decode_tick));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = decode_tick[i];
        const HandlerCall& c = calls[i];
        EXPECT_EQ(c.index, e.index);
        EXPECT_EQ(c.channel, e.channel);
        EXPECT_EQ(c.first_tick, 1);
        EXPECT_EQ(c.tick, 0);
        EXPECT_EQ(c.channel_effect, e.channel_effect);
        EXPECT_EQ(c.volume_command, e.volume_command);
        // Selects the decode-time handlers, whose indices lie below kPerTickEffect or from
        // kTick0VolumeColumn up to kPerTickVolumeColumn. The cell is not compared for per-tick
        // calls, so the zeros in their expected rows are only fillers.
        if (e.index < kPerTickVolumeColumn && (e.index < kPerTickEffect || e.index >= kTick0VolumeColumn)) {
            EXPECT_EQ(c.note, e.channel == 0 ? 49 : 0);
            EXPECT_EQ(c.instrument, e.channel == 0 ? 1 : 0);
            EXPECT_EQ(c.volume, e.volume);
            EXPECT_EQ(c.effect, e.effect);
            EXPECT_EQ(c.param, e.param);
        }
    }
    // The row's next tick runs the same per-tick handlers, with first_tick 0.
    calls = tick_calls();
    ASSERT_EQ(calls.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        // The first five expected entries belong to decoding, so the per-tick part starts at index
        // 5 and its six calls must repeat in the same order.
        EXPECT_EQ(calls[i].index, decode_tick[5 + i].index) << i;
        EXPECT_EQ(calls[i].channel, decode_tick[5 + i].channel) << i;
        EXPECT_EQ(calls[i].first_tick, 0) << i;
        EXPECT_EQ(calls[i].tick, 1) << i;
    }
}

TEST_F(Sequencer, DispatchChecksTheIndexFirst) {
    load_and_start(dispatch_module());
    ChannelState& channel = state().channels[2];
    // 135 is the last valid index and 136 the first refused one. The largest value would pass as
    // -1 if the limit were compared as a signed number.
    for (uint32_t index : {0u, 135u, 136u, 1000u, 0xFFFFFFFFu}) {
        recorded_calls.clear();
        dispatch_effect(state(), channel, 2, index);
        ASSERT_EQ(recorded_calls.size(), index < 136 ? 1u : 0u) << index;
        if (index < 136) {
            EXPECT_EQ(recorded_calls[0].index, index);
        }
    }
}

TEST_F(Sequencer, TickValuesStartFromTheChannelValues) {
    load_and_start(dispatch_module());
    for (uint32_t i = 0; i < 4; ++i) {
        ChannelState& channel = state().channels[i];
        // Different values per channel reveal a copy from the wrong record, and 99 in the output
        // fields reveals a missing one. The recording handlers change nothing, so channels 1 and 3
        // must also show plain copies although row 0 has entries for them.
        channel.volume = uint8_t(10 + i), channel.panning = uint8_t(20 + i), channel.pitch = int32_t(1000 + i);
        channel.out_volume = 99, channel.out_panning = 99, channel.out_pitch = 99;
    }
    state().channels[4].out_volume = 99;  // past channel_count: untouched
    player_tick();
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state().channels[i].out_volume, 10 + i);
        EXPECT_EQ(state().channels[i].out_panning, 20 + i);
        EXPECT_EQ(state().channels[i].out_pitch, int32_t(1000 + i));
    }
    EXPECT_EQ(state().channels[4].out_volume, 99);
}

// The per-tick handlers run for every channel played, so the highest channel recorded shows where
// the loop ended: 31, the last of 32 records, despite a header count of 40.
TEST_F(Sequencer, ChannelCountAbove32StopsAtTheLastRecord) {
    std::vector<uint8_t> song = dispatch_module();
    header_of(song).channel_count = 40;  // refused by the bounds check; played anyway
    load_past_check_and_start(song);
    std::vector<HandlerCall> calls = tick_calls();
    // Without this, an empty log would leave highest at 0 and the failure would look like a wrong
    // limit instead of a tick that ran no handlers.
    ASSERT_FALSE(calls.empty());
    uint32_t highest = 0;
    for (const HandlerCall& c : calls) highest = std::max(highest, c.channel);
    EXPECT_EQ(highest, 31u);
}

}  // namespace
