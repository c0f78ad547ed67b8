// GF1 driver on the PC's card: the per-tick voice update, its three passes,
// the order of writes for a starting voice and the read-back decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hardware/gf1.h"
#include "hardware/gf1_registers.h"
#include "tests/hardware/gf1_trace.h"
#include "tests/hardware/hardware_pc.h"

namespace hwtest {
namespace {

constexpr uint8_t kModeLoop = 0x08;

// Reads keep their register but not their value, and each run of ramp
// control reads (the wait) shrinks to one.
std::vector<RegAccess> shape(std::vector<RegAccess> list) {
    std::vector<RegAccess> out;
    for (RegAccess a : list) {
        if (a.op == Op::read8 || a.op == Op::read16) a.value = 0;
        if (!out.empty() && out.back() == a && a.op == Op::read8 && a.reg == 0x8D) continue;
        out.push_back(a);
    }
    return out;
}

void stop_ramp(std::vector<RegAccess>& e, uint32_t v) {
    e.push_back({Op::write8, v, 0x07, 0x04});
    e.push_back({Op::write8, v, 0x08, 0xFC});
    e.push_back({Op::write8, v, 0x0D, 0x40});
    e.push_back({Op::write8, v, 0x0D, 0x40});
}

void set_channel(ChannelState& c, uint32_t start, uint32_t loop, uint32_t end, uint8_t mode) {
    c.voice_on = 1;
    c.restart = 1;
    c.set_loop = 1;
    c.start_offset = 0;
    c.sample_start = start;
    c.loop_start = loop;
    c.sample_end = end;
    c.voice_mode = mode;
    c.gf1_pan = 3;
    c.gf1_frequency = 0x0400;
    c.gf1_volume = 0xD000;
}

TEST(Gf1UpdateVoices, StartingVoiceFollowsTheDocumentedOrder) {
    PlayerState& state = fresh_state();
    state.header.channel_count = 2;
    state.channels[1] = {};
    set_channel(state.channels[1], 0x12345, 0x12400, 0x12500, kModeLoop);
    state.channels[1].start_offset = 0x20;
    state.channels[1].gf1_frequency = 0x0800;
    size_t mark = 0;
    const PcRun run = run_program([&] {
        gf1_start();
        mark = live_events().size();
        gf1_update_voices();
    });
    std::vector<RegAccess> e;
    // Pass 1: only channel 1 restarts.
    e.push_back({Op::write8, 1, 0x00, 0x0B});
    e.push_back({Op::write8, 1, 0x00, 0x0B});
    stop_ramp(e, 1);
    // Pass 2: every voice of the song.
    e.push_back({Op::read8, 0, 0x8D, 0});
    e.push_back({Op::read8, 1, 0x8D, 0});
    // Pass 3: channel 0 was never assigned a sample.
    stop_ramp(e, 0);
    e.push_back({Op::write16, 1, 0x02, 0x0248});  // loop start 0x12400
    e.push_back({Op::write16, 1, 0x03, 0x0000});
    e.push_back({Op::write16, 1, 0x04, 0x024A});  // end 0x12500
    e.push_back({Op::write16, 1, 0x05, 0x0000});
    e.push_back({Op::write16, 1, 0x0A, 0x0246});  // position 0x12365
    e.push_back({Op::write16, 1, 0x0B, 0xCA00});
    e.push_back({Op::read8, 1, 0x80, 0});
    e.push_back({Op::write8, 1, 0x00, kModeLoop});
    e.push_back({Op::read8, 1, 0x80, 0});
    e.push_back({Op::write8, 1, 0x0C, 3});
    e.push_back({Op::write16, 1, 0x01, 0x0800});
    e.push_back({Op::read16, 1, 0x89, 0});
    e.push_back({Op::write8, 1, 0x07, 0x10});  // from silence: the ramp's floor
    e.push_back({Op::write8, 1, 0x08, 0xD0});
    e.push_back({Op::write8, 1, 0x0D, 0x00});
    e.push_back({Op::write8, 1, 0x0D, 0x00});
    const auto actual = shape(decode_card(run.events, mark));
    EXPECT_EQ(actual, e) << describe(actual);
    EXPECT_EQ(state.channels[1].restart, 0);
    EXPECT_EQ(state.channels[1].set_loop, 0);
    EXPECT_EQ(state.channels[1].start_offset, kNone32);
    EXPECT_EQ(state.channels[0].start_offset, kNone32);
}

struct PositionCase {
    uint32_t offset;
    uint32_t position;
};

class Gf1StartPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Gf1StartPosition, ClippedToTheLastFrame) {
    const PositionCase c = GetParam();
    PlayerState& state = fresh_state();
    state.header.channel_count = 1;
    set_channel(state.channels[0], 0x1000, 0x1000, 0x1400, kModeLoop);
    state.channels[0].start_offset = c.offset;
    const PcRun run = run_program([&] {
        gf1_start();
        gf1_update_voices();
    });
    std::vector<uint32_t> high, low;
    for (const RegAccess& a : decode_card(run.events)) {
        if (a.op == Op::write16 && a.reg == 0x0A) high.push_back(a.value);
        if (a.op == Op::write16 && a.reg == 0x0B) low.push_back(a.value);
    }
    ASSERT_EQ(high.size(), 1u);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0] & 0x1FF, 0u) << "fraction bits written";
    EXPECT_EQ((high[0] << 7) | (low[0] >> 9), c.position);
}

INSTANTIATE_TEST_SUITE_P(Offsets, Gf1StartPosition,
                         ::testing::Values(PositionCase{0, 0x1000}, PositionCase{0x3FF, 0x13FF},
                                           PositionCase{0x400, 0x13FF}, PositionCase{0x5000, 0x13FF}));

// What pass 3 does for one voice on a second tick, after a first tick that
// started it (or not), and what pass 1 consumed.
struct SecondTickCase {
    const char* name;
    bool start_first;     // the first tick starts a sample
    uint8_t mode;         // its voice mode
    uint32_t frames;      // its length
    bool restart_second;  // the second tick carries a note without a sample
    bool voice_on;
    bool programmed;      // pass 3 writes pan, frequency and volume
};

class Gf1SecondTick : public ::testing::TestWithParam<SecondTickCase> {};

TEST_P(Gf1SecondTick, StoppedVoicesRampDownRunningOnesAreProgrammed) {
    const SecondTickCase c = GetParam();
    PlayerState& state = fresh_state();
    state.header.channel_count = 1;
    ChannelState& ch = state.channels[0];
    set_channel(ch, 0x2000, 0x2000, 0x2000 + c.frames, c.mode);
    ch.voice_on = c.voice_on;
    if (!c.start_first) {
        ch.start_offset = kNone32;
        ch.set_loop = 0;
    }
    size_t mark = 0;
    const PcRun run = run_program([&] {
        gf1_start();
        gf1_update_voices();
        // Long enough for a 64-frame sample at one frame per step to end.
        for (int i = 0; i < 400; ++i) gf1_delay();
        ch.restart = c.restart_second;
        ch.gf1_pan = 12;
        ch.gf1_frequency = 0x1234;
        ch.gf1_volume = 0xD400;
        mark = live_events().size();
        gf1_update_voices();
    });
    std::vector<RegAccess> e;
    if (c.restart_second && c.voice_on) {
        e.push_back({Op::write8, 0, 0x00, static_cast<uint32_t>(c.mode | 3)});
        e.push_back({Op::write8, 0, 0x00, static_cast<uint32_t>(c.mode | 3)});
        stop_ramp(e, 0);
    }
    e.push_back({Op::read8, 0, 0x8D, 0});
    if (c.voice_on) e.push_back({Op::read8, 0, 0x80, 0});
    if (c.programmed) {
        e.push_back({Op::write8, 0, 0x0C, 12});
        e.push_back({Op::write16, 0, 0x01, 0x1234});
        // The first tick's ramp ended within one step of 0xD000: close
        // enough to the new volume for a direct write.
        e.push_back({Op::read16, 0, 0x89, 0});
        e.push_back({Op::write16, 0, 0x09, 0xD400});
    } else {
        stop_ramp(e, 0);
    }
    const auto actual = shape(decode_card(run.events, mark));
    EXPECT_EQ(actual, e) << describe(actual);
    // Pass 1 consumes a restart only on a voice that has a sample.
    EXPECT_EQ(ch.restart, c.restart_second && !c.voice_on ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1SecondTick,
    ::testing::Values(SecondTickCase{"LoopingKeepsRunning", true, kModeLoop, 64, false, true, true},
                      SecondTickCase{"PlayedOutRampsDown", true, 0x00, 64, false, true, false},
                      SecondTickCase{"NoteWithoutSampleStops", true, kModeLoop, 64, true, true, false},
                      SecondTickCase{"NeverAssignedRampsDown", false, kModeLoop, 64, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A start on a running voice with no restart and no new loop (a retrigger):
// the position alone is written, and the control write keeps the direction
// the voice has (here backwards) while it takes the sample's mode bits.
TEST(Gf1UpdateVoices, StartWithAPositionOnlyKeepsTheDirection) {
    PlayerState& state = fresh_state();
    state.header.channel_count = 1;
    ChannelState& ch = state.channels[0];
    set_channel(ch, 0x2000, 0x2000, 0x2040, kModeLoop);
    size_t mark = 0;
    const PcRun run = run_program([&] {
        gf1_start();
        gf1_update_voices();
        for (int i = 0; i < 400; ++i) gf1_delay();
        gf1_select_voice(0);
        gf1_write_byte(kRegVoiceControl, kModeLoop | kVoiceBackwards);
        ch.start_offset = 0x10;
        ch.gf1_pan = 12;
        ch.gf1_frequency = 0x1234;
        ch.gf1_volume = 0xD400;
        mark = live_events().size();
        gf1_update_voices();
    });
    std::vector<RegAccess> e;
    e.push_back({Op::read8, 0, 0x8D, 0});
    e.push_back({Op::write16, 0, 0x0A, 0x0040});  // position 0x2010: bits 20..7
    e.push_back({Op::write16, 0, 0x0B, 0x2000});  // and bits 6..0 above the fraction
    e.push_back({Op::read8, 0, 0x80, 0});
    e.push_back({Op::write8, 0, 0x00, kModeLoop | kVoiceBackwards});
    e.push_back({Op::read8, 0, 0x80, 0});
    e.push_back({Op::write8, 0, 0x0C, 12});
    e.push_back({Op::write16, 0, 0x01, 0x1234});
    e.push_back({Op::read16, 0, 0x89, 0});
    e.push_back({Op::write16, 0, 0x09, 0xD400});
    const auto actual = shape(decode_card(run.events, mark));
    EXPECT_EQ(actual, e) << describe(actual);
    EXPECT_EQ(ch.start_offset, kNone32);
}

// Ramps started by the previous tick are waited for on every voice before
// pass 3, and pass 1's stops come before the wait.
TEST(Gf1UpdateVoices, WaitsForEveryRampBetweenStopsAndProgramming) {
    PlayerState& state = fresh_state();
    state.header.channel_count = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        set_channel(state.channels[i], 0x4000 * (i + 1), 0x4000 * (i + 1), 0x4000 * (i + 1) + 256, kModeLoop);
        state.channels[i].gf1_volume = 0xE000;
    }
    size_t mark = 0;
    const PcRun run = run_program([&] {
        gf1_start();
        gf1_update_voices();
        state.channels[2].restart = 1;
        state.channels[2].start_offset = 0;
        mark = live_events().size();
        gf1_update_voices();
    });
    const auto accesses = decode_card(run.events, mark);
    std::vector<size_t> waits;  // index of each ramp control read
    size_t last_stop = 0, first_program = accesses.size();
    std::vector<uint32_t> waited_voices;
    for (size_t i = 0; i < accesses.size(); ++i) {
        const RegAccess& a = accesses[i];
        if (a.op == Op::read8 && a.reg == 0x8D) {
            waits.push_back(i);
            if (waited_voices.empty() || waited_voices.back() != a.voice) waited_voices.push_back(a.voice);
        } else if (a.op == Op::write8 && a.reg == 0x0D && waits.empty()) {
            last_stop = i;
        } else if (a.op == Op::write8 && !waits.empty() && first_program == accesses.size()) {
            first_program = i;
        }
    }
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waited_voices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_LT(last_stop, waits.front());
    EXPECT_GT(first_program, waits.back());
    // Each voice's reads show the ramp running until the last one.
    size_t runs_longer_than_one = 0;
    for (uint32_t v = 0; v < 3; ++v) {
        std::vector<uint32_t> values;
        for (size_t i : waits)
            if (accesses[i].voice == v) values.push_back(accesses[i].value);
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.back() & 1, 1u) << "voice " << v;
        for (size_t k = 0; k + 1 < values.size(); ++k) EXPECT_EQ(values[k] & 1, 0u) << "voice " << v;
        if (values.size() > 1) ++runs_longer_than_one;
    }
    EXPECT_GT(runs_longer_than_one, 0u) << "no ramp was still running: the wait went untested";
    // By pass 3 the up-ramps of voices 0 and 1 have arrived, within one
    // step (63 of the 12-bit volume) of their end 0xE000.
    for (const RegAccess& a : accesses) {
        if (a.op == Op::read16 && a.reg == 0x89 && a.voice < 2) {
            EXPECT_GE(a.value, 0xE000u - 63 * 16) << "voice " << a.voice;
        }
    }
}

// A looping volume ramp never reports its end: the wait gives up after a
// few hundred thousand reads instead of hanging the tick, and pass 3 runs.
TEST(Gf1UpdateVoices, WaitForARampThatNeverEndsIsBounded) {
    PlayerState& state = fresh_state();
    state.header.channel_count = 1;
    size_t mark = 0;
    const PcRun run = run_program(
        [&] {
            gf1_start();
            gf1_select_voice(0);
            gf1_write_word(0x09, 0x8000);
            gf1_write_byte(0x07, 0x40);
            gf1_write_byte(0x08, 0xC0);
            gf1_write_byte_twice(0x0D, 0x08);  // loop: up and down for ever
            mark = live_events().size();
            gf1_update_voices();
        },
        {}, pc::Clock{20'000'000});
    ASSERT_FALSE(run.result.hit_limit) << "the wait did not end";
    const auto accesses = decode_card(run.events, mark);
    size_t waits = 0;
    for (const RegAccess& a : accesses) {
        if (a.op == Op::read8 && a.reg == 0x8D) {
            ++waits;
            EXPECT_EQ(a.value & 1, 0u);
        }
    }
    EXPECT_GE(waits, 100'000u);
    EXPECT_LE(waits, 1'000'000u);
    std::vector<RegAccess> tail(accesses.end() - 4, accesses.end());
    std::vector<RegAccess> stop;
    stop_ramp(stop, 0);
    EXPECT_EQ(tail, stop);
}

}  // namespace
}  // namespace hwtest
