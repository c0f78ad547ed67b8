// GF1 output timing: frames due against the PIT clock, blocks, rate changes.
#include <gtest/gtest.h>

#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

// Frames due by clock c: the largest k with k / rate <= c / PIT.
int64_t frames_by(Clock clock, int64_t voices) {
    return clock * kPitHzDen * kChipRateNum / (kPitHzNum * voices);
}

TEST(GusTime, FramesDueExactlyAtTheirClock) {
    struct Case {
        uint8_t active_reg;
        int64_t voices;
    };
    for (const Case& c : {Case{0x0D, 14}, Case{0xD3, 20}, Case{0xDF, 32}}) {
        SCOPED_TRACE(c.voices);
        GusBench bench;
        gus_out8(bench.card(), 0x103, 0x0E, 0);
        gus_out8(bench.card(), 0x105, c.active_reg, 0);
        for (int64_t frame : {1, 2, 3, 1617, 44100, 100001}) {
            const Clock due = due_clock(frame, c.voices);
            bench.now = due - 1;
            bench.flush();
            EXPECT_EQ(bench.frame_count(), static_cast<size_t>(frame - 1)) << frame;
            bench.now = due;
            bench.flush();
            EXPECT_EQ(bench.frame_count(), static_cast<size_t>(frame)) << frame;
            EXPECT_EQ(bench.blocks.back().end_clock, due);
            EXPECT_EQ(bench.blocks.back().active_voices, c.voices);
        }
        // One second of PIT clocks: 617400 / N frames, rounded down.
        GusBench second;
        second.write8(0x0E, c.active_reg);
        second.now = kPitHzNum / kPitHzDen + 1;
        second.flush();
        EXPECT_EQ(static_cast<int64_t>(second.frame_count()), 617400 / c.voices);
    }
}

TEST(GusTime, RateChangeHandsOverAndCountsFromTheChange) {
    struct Case {
        const char* name;
        uint8_t first_reg;
        uint8_t second_reg;
        int64_t first_voices;
        int64_t second_voices;
    };
    const Case cases[] = {
        {"14 to 32", 0xCD, 0xDF, 14, 32},
        {"32 to 20", 0xDF, 0xD3, 32, 20},
        {"same count, other bits 7..5", 0xCD, 0x2D, 14, 14},
        {"below 14 is 14", 0xCD, 0xC2, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GusBench bench;
        bench.write8(0x0E, c.first_reg);
        const Clock change = 123457;
        bench.now = change;
        bench.write8(0x0E, c.second_reg);
        const Clock later = change + 54321;
        bench.now = later;
        bench.flush();
        const int64_t before = frames_by(change, c.first_voices);
        if (c.first_voices == c.second_voices) {
            ASSERT_EQ(bench.blocks.size(), 1u);
            EXPECT_EQ(static_cast<int64_t>(bench.frame_count()), frames_by(later, c.first_voices));
            continue;
        }
        ASSERT_EQ(bench.blocks.size(), 2u);
        EXPECT_EQ(static_cast<int64_t>(bench.blocks[0].frames), before);
        EXPECT_EQ(bench.blocks[0].active_voices, c.first_voices);
        EXPECT_EQ(bench.blocks[0].end_clock, due_clock(before, c.first_voices));
        EXPECT_EQ(static_cast<int64_t>(bench.blocks[1].frames), frames_by(later - change, c.second_voices));
        EXPECT_EQ(bench.blocks[1].active_voices, c.second_voices);
        EXPECT_EQ(bench.blocks[1].end_clock,
                  change + due_clock(frames_by(later - change, c.second_voices), c.second_voices));
    }
}

// A write between two frames' clocks lands on the next frame exactly.
TEST(GusTime, AccessLandsOnItsFrame) {
    for (int64_t frame : {1, 7, 300}) {
        SCOPED_TRACE(frame);
        GusBench bench;
        bench.poke16(0x200, 0x4000);
        bench.select(0);
        bench.write_address(0x0A, 0x100);
        bench.write8(0x0C, 0);
        bench.write8(0x00, k16Bit | kStop);
        bench.now = due_clock(frame, 14) + 1;  // after frame `frame`, before the next
        bench.write16(0x09, 0xF000);
        bench.now = due_clock(frame + 5, 14);
        bench.flush();
        ASSERT_EQ(bench.frame_count(), static_cast<size_t>(frame + 5));
        for (int64_t k = 0; k < frame + 5; ++k) {
            EXPECT_EQ(bench.left(k), k < frame ? 0 : 0x2000) << k;
        }
    }
}

// Without a sink the card still renders: same positions and ramps.
TEST(GusTime, NoSinkStillAdvancesVoicesAndRamps) {
    GusBench with_sink(true);
    GusBench without_sink(false);
    for (GusBench* bench : {&with_sink, &without_sink}) {
        bench->select(4);
        bench->write_address(0x02, 0x1000);
        bench->write_address(0x04, 0x1400);
        bench->write_address(0x0A, 0x1000);
        bench->write16(0x01, 0x0C01);
        bench->write16(0x09, 0x4000);
        bench->write8(0x06, 0x3F);
        bench->write8(0x07, 0x10);
        bench->write8(0x08, 0xEF);
        bench->write8(0x00, kLoop | kBidi);
        bench->write8(0x0D, 0x00);
        bench->now = 250000;
        bench->flush();
    }
    EXPECT_EQ(without_sink.position_frac9(), with_sink.position_frac9());
    EXPECT_EQ(without_sink.read8(0x80), with_sink.read8(0x80));
    EXPECT_EQ(without_sink.read16(0x89), with_sink.read16(0x89));
    EXPECT_EQ(without_sink.read8(0x8D), with_sink.read8(0x8D));
    EXPECT_NE(with_sink.position_frac9(), 0x1000u << 9);
    EXPECT_EQ(with_sink.read8(0x8D) & kStopped, kStopped);
    EXPECT_TRUE(without_sink.samples.empty());
}

}  // namespace
}  // namespace pc::gus_test
