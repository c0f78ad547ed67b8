// The control operations around a song, and a whole pass of a song built
// like the embedded one, row 0 of each order found at its expected call.
#include <gtest/gtest.h>

#include <utility>

#include "player/mxm_effects.h"
#include "tests/player/sequencer_recorder.h"

namespace {

using namespace module_builder;

std::vector<uint8_t> embedded_like_song() {
    ModuleBuilder b;
    b.header.channel_count = 4;
    b.header.initial_speed = 4;
    b.header.initial_bpm = 126;
    b.header.flags = kFlagDelta;
    b.header.min_pitch = 107;
    b.header.max_pitch = 438272;
    b.orders({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3});
    std::vector<Cell> notes = {{0, 66, 2}, {1, 66, 2, 0, kFxNoteDelay, 1}};
    std::vector<Cell> breaks = {{0, 0, 0, 0, kFxPatternBreak, 0}, {1, 0, 0, 0, kFxPatternBreak, 0}};
    b.pattern(0, Pattern(64).at(0, {{0, 66, 1}}));
    b.pattern(1, Pattern(64).at(48, notes).at(63, breaks));
    b.pattern(2, Pattern(64).at(0, notes).at(15, breaks));
    b.pattern(3, Pattern(64));
    Instrument one, two;
    one.samples = {Sample{.start = 0, .end = 15, .relative_pitch = -3328}};
    two.samples = {Sample{.start = 16, .end = 31, .relative_pitch = -5334}};
    two.fadeout = 128;
    b.instrument(1, one).instrument(2, two);
    b.sample_data8(std::vector<uint8_t>(32, 3));
    return b.build();
}

class SongFlow : public RecordingFixture {};

TEST_F(SongFlow, EmbeddedLikeSongStartsEachOrderAtItsCall) {
    recorder_behaviour[kTick0Effect + kFxPatternBreak] = minimal_break;
    load_and_start(embedded_like_song());
    EXPECT_EQ(state().tick_period, 23679u);
    std::vector<uint32_t> expected_calls = {1, 257, 513, 769, 1025, 1281};
    for (uint32_t call = 1345; call <= 4161; call += 256) expected_calls.push_back(call);
    expected_calls.insert(expected_calls.end(), {4417, 4481, 4737});
    ASSERT_EQ(expected_calls.size(), 21u);  // orders 0..19, then 0 again

    std::vector<uint32_t> row0_calls, row0_orders;
    for (uint32_t call = 1; call <= 4737 + 300; ++call) {
        player_tick();
        if (state().first_tick && row() == 0) {
            row0_calls.push_back(call);
            row0_orders.push_back(order());
        }
        ASSERT_EQ(player_get_sync(), 0);
    }
    row0_calls.resize(std::min<size_t>(row0_calls.size(), 21));
    row0_orders.resize(row0_calls.size());
    EXPECT_EQ(row0_calls, expected_calls);
    for (uint32_t i = 0; i < row0_orders.size(); ++i) EXPECT_EQ(row0_orders[i], i % 20) << i;
}

// The same pass with the real effect table: its pattern break and note
// delay, and the notes' frequency words at 14 voices.
class SongFlowRealTable : public PlayerFixture {};

TEST_F(SongFlowRealTable, EmbeddedLikeSongWithItsOwnCommands) {
    load_and_start(embedded_like_song());
    state().active_voices = 14;  // as gf1_start sets it with a card
    std::vector<uint32_t> row0_calls;
    std::vector<std::pair<uint32_t, uint16_t>> words0, words1;  // (call, word) whenever a word changes
    uint16_t last0 = 0, last1 = 0;
    for (uint32_t call = 1; call <= 4737; ++call) {
        player_tick();
        if (state().first_tick && row() == 0) row0_calls.push_back(call);
        uint16_t w0 = state().channels[0].gf1_frequency, w1 = state().channels[1].gf1_frequency;
        if (w0 != last0) words0.push_back({call, last0 = w0});
        if (w1 != last1) words1.push_back({call, last1 = w1});
    }
    std::vector<uint32_t> expected_calls = {1, 257, 513, 769, 1025, 1281};
    for (uint32_t call = 1345; call <= 4161; call += 256) expected_calls.push_back(call);
    expected_calls.insert(expected_calls.end(), {4417, 4481, 4737});
    EXPECT_EQ(row0_calls, expected_calls);
    // Channel 0: instrument 2 at row 48 of order 0 (call 193), instrument 1 at
    // each order of pattern 0, instrument 2 again at the starts of pattern 2.
    ASSERT_GE(words0.size(), 4u);
    EXPECT_EQ(words0[0], (std::pair<uint32_t, uint16_t>{193, 154}));
    EXPECT_EQ(words0[1], (std::pair<uint32_t, uint16_t>{257, 244}));
    EXPECT_EQ(words0[2], (std::pair<uint32_t, uint16_t>{1281, 154}));
    EXPECT_EQ(words0[3], (std::pair<uint32_t, uint16_t>{1345, 244}));
    // Channel 1's copy is delayed by one tick.
    ASSERT_GE(words1.size(), 1u);
    EXPECT_EQ(words1[0], (std::pair<uint32_t, uint16_t>{194, 154}));
}

TEST_F(SongFlow, StartPreparesTheSongAndTheChannels) {
    std::vector<uint8_t> song = embedded_like_song();
    header_of(song).initial_panning[1] = 17;
    header_of(song).initial_panning[31] = 250;
    ASSERT_EQ(load(song), 1u);
    for (ChannelState& channel : state().channels) channel.volume = 33, channel.effect = 9;
    state().sync_value = 5;
    state().global_volume = 3;
    start(7);
    EXPECT_EQ(player_get_position(), 7 << 8);
    EXPECT_EQ(state().next_order, 7u);
    EXPECT_EQ(state().next_row, 0u);
    EXPECT_EQ(state().global_volume, 64);
    EXPECT_EQ(player_get_sync(), 0);
    EXPECT_EQ(state().speed, 4);
    EXPECT_EQ(state().tick, 3);
    EXPECT_EQ(state().tick_period, 2983615u / 126);
    for (uint32_t i = 0; i < kChannels; ++i) {
        EXPECT_EQ(state().channels[i].volume, 0) << i;
        EXPECT_EQ(state().channels[i].effect, 0) << i;
        EXPECT_EQ(state().channels[i].panning, i == 1 ? 17 : i == 31 ? 250 : 128) << i;
    }
    player_tick();  // the first tick decodes row 0 of the start order
    EXPECT_EQ(player_get_position(), 7 << 8);
    EXPECT_EQ(state().first_tick, 1);
}

TEST_F(SongFlow, TempoAndSpeedEdges) {
    struct Case {
        uint8_t speed, bpm;
        uint8_t tick;
        uint32_t tick_period;
    };
    // BPM 0 would divide by zero: it plays at BPM 1 (the bounds check refuses
    // it; player_start copes all the same).
    const Case cases[] = {{0, 126, 255, 23679}, {1, 255, 0, 11700}, {6, 1, 5, 2983615}, {6, 0, 5, 2983615}};
    for (const Case& c : cases) {
        std::vector<uint8_t> song = embedded_like_song();
        header_of(song).initial_speed = c.speed;
        header_of(song).initial_bpm = c.bpm;
        load_past_check_and_start(song);
        EXPECT_EQ(state().tick, c.tick) << int(c.speed);
        EXPECT_EQ(state().tick_period, c.tick_period) << int(c.bpm);
    }
}

TEST_F(SongFlow, GettersAndMasterVolume) {
    load_and_start(embedded_like_song());
    state().row = 300;
    state().order = 257;
    EXPECT_EQ(player_get_position(), (1 << 8) | 44);  // both modulo 256
    state().sync_value = 0x5A;
    EXPECT_EQ(player_get_sync(), 0x5A);
    struct Case {
        uint8_t set, stored;
    };
    // Above 64 the final volume would read past volume_table: held at 64.
    const Case cases[] = {{0, 0}, {30, 30}, {64, 64}, {65, 64}, {255, 64}};
    for (const Case& c : cases) {
        player_set_master_volume(c.set);
        EXPECT_EQ(state().master_volume, c.stored) << int(c.set);
    }
}

TEST_F(SongFlow, StopLeavesTheStateAsItWas) {
    load_and_start(embedded_like_song());
    for (int i = 0; i < 50; ++i) player_tick();
    std::vector<uint8_t> before(block->bytes, block->bytes + kPlayerBlockBytes);
    stop();
    EXPECT_EQ(std::vector<uint8_t>(block->bytes, block->bytes + kPlayerBlockBytes), before);
}

}  // namespace
