// GF1 output timing: frames due against the PIT clock, blocks, rate changes.
#include <gtest/gtest.h>

#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

// Frames due by clock c: the largest k with k / rate <= c / PIT.
int64_t frames_by(Clock clock, int64_t voices) {
    // Everything is multiplied before the single division, so the fraction is dropped once, at the
    // end. For a clock that isn't negative this rounds down, and a frame due exactly at the clock
    // is counted.
    return clock * kPitHzDen * kChipRateNum / (kPitHzNum * voices);
}

// For each voice count, the total of rendered frames is checked one clock before a frame is due
// and again at its due clock. This pins due_clock to the first clock at which the frame exists, so
// rounding either way by a single clock fails.
TEST(GusTime, FramesDueExactlyAtTheirClock) {
    struct Case {
        uint8_t active_reg;
        int64_t voices;
    };
    // The voice count is the low five bits plus one, whatever bits 7..5 hold: 0x0D gives 13 + 1 =
    // 14, 0xD3 gives 19 + 1 = 20 and 0xDF gives 31 + 1 = 32.
    for (const Case& c : {Case{0x0D, 14}, Case{0xD3, 20}, Case{0xDF, 32}}) {
        SCOPED_TRACE(c.voices);
        GusBench bench;
        // Register number and data go through the ports directly at clock 0, before a frame is
        // due, so the whole run counts at this rate. The second bench below sets the same register
        // through write8.
        gus_out8(bench.card(), 0x103, 0x0E, 0);
        gus_out8(bench.card(), 0x105, c.active_reg, 0);
        // The frames must ascend, because bench.now only moves forward here and frame_count is a
        // running total. The large ones expose drift: an error too small to see at frame 3 has
        // added up by frame 100001.
        for (int64_t frame : {1, 2, 3, 1617, 44100, 100001}) {
            const Clock due = due_clock(frame, c.voices);
            bench.now = due - 1;
            bench.flush();
            EXPECT_EQ(bench.frame_count(), static_cast<size_t>(frame - 1)) << frame;
            bench.now = due;
            bench.flush();
            EXPECT_EQ(bench.frame_count(), static_cast<size_t>(frame)) << frame;
            // The block that delivers the frame carries the due clock of its last frame, together
            // with the voice count it was rendered at.
            EXPECT_EQ(bench.blocks.back().end_clock, due);
            EXPECT_EQ(bench.blocks.back().active_voices, c.voices);
        }
        // One second of PIT clocks: 617400 / N frames, rounded down.
        GusBench second;
        second.write8(0x0E, c.active_reg);
        // The division drops any fraction of a clock, so one is added to reach the full second.
        // With 14 and 20 voices a frame falls exactly on the second (44100 and 30870) and must be
        // counted, while 32 voices give 19293.75, hence 19293.
        second.now = kPitHzNum / kPitHzDen + 1;
        second.flush();
        EXPECT_EQ(static_cast<int64_t>(second.frame_count()), 617400 / c.voices);
    }
}

// A new voice count closes the current block at the old rate and starts counting again from the
// clock of the write. A write that leaves the effective count alone must not disturb the timing.
TEST(GusTime, RateChangeHandsOverAndCountsFromTheChange) {
    struct Case {
        const char* name;
        uint8_t first_reg;
        uint8_t second_reg;
        int64_t first_voices;
        int64_t second_voices;
    };
    // The last two rows keep 14 voices: 0x2D differs from 0xCD only in bits 7..5, and 0xC2 asks
    // for 2 + 1 = 3, which is raised to the minimum of 14.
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
        // The clock is moved first so that the write happens at that moment: frames due up to it
        // belong to the old rate, later ones to the new.
        bench.now = change;
        bench.write8(0x0E, c.second_reg);
        const Clock later = change + 54321;
        bench.now = later;
        bench.flush();
        const int64_t before = frames_by(change, c.first_voices);
        // With an unchanged count there is one block, and its frames are counted from clock 0 to
        // the end. Restarting the count at the write would lose the part of a frame already
        // elapsed there.
        if (c.first_voices == c.second_voices) {
            ASSERT_EQ(bench.blocks.size(), 1u);
            EXPECT_EQ(static_cast<int64_t>(bench.frame_count()), frames_by(later, c.first_voices));
            continue;
        }
        ASSERT_EQ(bench.blocks.size(), 2u);
        EXPECT_EQ(static_cast<int64_t>(bench.blocks[0].frames), before);
        EXPECT_EQ(bench.blocks[0].active_voices, c.first_voices);
        // The first block ends at the due clock of its last whole frame, which may lie before the
        // change. The unfinished frame after it is dropped, and the new rate counts from the
        // change itself, not from this end.
        EXPECT_EQ(bench.blocks[0].end_clock, due_clock(before, c.first_voices));
        EXPECT_EQ(static_cast<int64_t>(bench.blocks[1].frames), frames_by(later - change, c.second_voices));
        EXPECT_EQ(bench.blocks[1].active_voices, c.second_voices);
        EXPECT_EQ(bench.blocks[1].end_clock,
                  change + due_clock(frames_by(later - change, c.second_voices), c.second_voices));
    }
}

// A write between two frames' clocks lands on the next frame exactly,
// whether it changes the volume or the sample under a stopped voice.
TEST(GusTime, AccessLandsOnItsFrame) {
    for (bool dram_write : {false, true}) {
        for (int64_t frame : {1, 7, 300}) {
            SCOPED_TRACE(testing::Message() << (dram_write ? "DRAM" : "volume") << " at frame " << frame);
            GusBench bench;
            // Both variants end at sample 0x4000 with volume 0xF000, one half, so both settle at
            // 0x2000. The DRAM variant starts from sample 0x1000, the volume variant from volume
            // 0. Sample address 0x100 in 16-bit form is byte 0x200.
            bench.poke16(0x200, dram_write ? 0x1000 : 0x4000);
            bench.select(0);
            bench.write_address(0x0A, 0x100);
            bench.write8(0x0C, 0);
            bench.write16(0x09, dram_write ? 0xF000 : 0x0000);
            bench.write8(0x00, k16Bit | kStop);
            bench.now = due_clock(frame, 14) + 1;  // after frame `frame`, before the next
            if (dram_write) {
                bench.poke16(0x200, 0x4000);
            } else {
                bench.write16(0x09, 0xF000);
            }
            bench.now = due_clock(frame + 5, 14);
            bench.flush();
            ASSERT_EQ(bench.frame_count(), static_cast<size_t>(frame + 5));
            // The level before the write: 0x1000 at half volume is 0x0800, and volume 0 scales
            // 0x4000 down to less than one, which truncates to 0.
            const int16_t before = dram_write ? 0x0800 : 0;
            for (int64_t k = 0; k < frame + 5; ++k) {
                // Frames are indexed from 0, so the ones already due at the write are 0 to frame -
                // 1, and index `frame` is the first to hear it.
                EXPECT_EQ(bench.left(k), k < frame ? before : 0x2000) << k;
            }
        }
    }
}

// Without a sink the card still renders: same positions, stops and ramps.
TEST(GusTime, NoSinkStillAdvancesVoicesAndRamps) {
    struct Voice {
        uint8_t control;
        uint16_t frequency;
        uint8_t ramp_control;
    };
    // The rows mix loop modes, directions and data width with ramps that run up (0x00), down
    // (0x40), back and forth (0x18) or are stopped (0x03).
    const Voice voices[] = {
        {kLoop | kBidi, 0x0C01, 0x00}, {kLoop, 0x1235, 0x03}, {0x00, 0x0A0A, 0x03},
        {kLoop | kBackward | k16Bit, 0x0555, 0x18}, {kBackward, 0x0301, 0x40},
    };
    GusBench with_sink(true);
    GusBench without_sink(false);
    for (GusBench* bench : {&with_sink, &without_sink}) {
        for (uint8_t v = 0; v < std::size(voices); ++v) {
            bench->select(v);
            bench->write_address(0x02, 0x1000);
            bench->write_address(0x04, 0x1400 + 0x333 * v);
            bench->write_address(0x0A, 0x1100 + 0x100 * v, 0x0AB);
            bench->write16(0x01, voices[v].frequency);
            bench->write16(0x09, 0x4000);
            // Even voices ramp by 63 a frame, odd ones by 4. Voice 0 climbs from 0x400 towards
            // 0xEF0, 2800 units, so it stops on its 45th step, long before the last clock.
            bench->write8(0x06, static_cast<uint8_t>(0x3F - 0x3B * (v % 2)));
            bench->write8(0x07, 0x10);
            bench->write8(0x08, 0xEF);
            bench->write8(0x00, voices[v].control);
            bench->write8(0x0D, voices[v].ramp_control);
        }
        // Both benches flush at the same clocks, so any difference in the registers comes from the
        // sink alone. The last clock is late enough for voice 2, at about 2.5 samples a frame, to
        // run out of its range.
        for (Clock clock : {Clock{97}, Clock{3001}, Clock{250000}}) {
            bench->now = clock;
            bench->flush();
        }
    }
    for (uint8_t v = 0; v < std::size(voices); ++v) {
        SCOPED_TRACE(int(v));
        with_sink.select(v);
        without_sink.select(v);
        EXPECT_EQ(without_sink.position_frac9(), with_sink.position_frac9());
        EXPECT_EQ(without_sink.read8(0x80), with_sink.read8(0x80));
        EXPECT_EQ(without_sink.read16(0x89), with_sink.read16(0x89));
        EXPECT_EQ(without_sink.read8(0x8D), with_sink.read8(0x8D));
    }
    with_sink.select(2);
    EXPECT_EQ(with_sink.read8(0x80) & kStopped, kStopped) << "the one without loop has ended";
    with_sink.select(0);
    EXPECT_EQ(with_sink.read8(0x8D) & kStopped, kStopped) << "its ramp has ended";
    EXPECT_FALSE(with_sink.samples.empty());
    EXPECT_TRUE(without_sink.samples.empty());
}

// Polling in between (as a driver waiting on a ramp does) changes nothing
// of the output: the card renders the same frames however it is cut up.
TEST(GusTime, OutputIndependentOfHowOftenTheHostLooks) {
    // Plays a fixed script of register and DRAM writes. A poll_every of 0 means no reads in
    // between, which gives the reference output.
    auto play = [](GusBench& bench, Clock poll_every) {
        for (uint32_t i = 0; i < 0x800; ++i) {
            bench.poke(0x3000 + i, static_cast<uint8_t>((i * 37) ^ (i >> 3)));
        }
        struct Voice {
            uint8_t control;
            uint16_t frequency;
            uint8_t ramp_control;
            uint8_t pan;
        };
        const Voice voices[] = {{kLoop, 0x0B35, 0x03, 2}, {kLoop | kBidi, 0x1E01, 0x18, 9},
                                {0x00, 0x2203, 0x03, 13}, {kLoop | k16Bit, 0x0789, 0x40, 6},
                                {kStop, 0x0400, 0x00, 7}};
        for (uint8_t v = 0; v < std::size(voices); ++v) {
            bench.select(v);
            bench.write_address(0x02, 0x3000 + 0x40 * v);
            bench.write_address(0x04, 0x3100 + 0x90 * v);
            bench.write_address(0x0A, 0x3010 + 0x40 * v);
            bench.write16(0x01, voices[v].frequency);
            bench.write16(0x09, 0xC000 + 0x0800 * v);
            bench.write8(0x06, static_cast<uint8_t>(0x05 + 0x40 * (v % 3)));
            bench.write8(0x07, 0x20);
            bench.write8(0x08, 0xE0);
            bench.write8(0x0C, voices[v].pan);
            bench.write8(0x00, voices[v].control);
            bench.write8(0x0D, voices[v].ramp_control);
        }
        const Clock writes[] = {5000, 9000, 20000, 31000};
        Clock next_poll = poll_every;
        for (int step = 0; step < 4; ++step) {
            // Polls stop short of the write's clock. One that falls exactly on it is made after
            // the write, at the same clock, by the next round, so time never runs backwards.
            while (poll_every > 0 && next_poll < writes[step]) {
                bench.now = next_poll;
                bench.read8(0x8D);
                next_poll += poll_every;
            }
            bench.now = writes[step];
            bench.select(static_cast<uint8_t>(step));
            // Even steps start voices 0 and 2 looping and odd steps stop voices 1 and 3. With the
            // DRAM and volume writes at the same clock, each step changes the output at a point
            // that polling must not shift.
            bench.write8(0x00, step % 2 ? kStop : kLoop);
            bench.poke(0x3050 + step, 0x7F);
            bench.write16(0x09, static_cast<uint16_t>(0xA000 + 0x1000 * step));
        }
        bench.now = 40000;
        bench.flush();
    };
    GusBench quiet;
    play(quiet, 0);
    // At 14 voices a frame lasts about 27 PIT clocks. Intervals of 1 and 3 look several times
    // within a frame, 29 drifts against the frames, and 1000 lets about 37 of them pile up.
    for (Clock poll_every : {1, 3, 29, 1000}) {
        GusBench busy;
        play(busy, poll_every);
        ASSERT_EQ(busy.frame_count(), quiet.frame_count());
        EXPECT_EQ(busy.samples, quiet.samples) << "polling every " << poll_every;
    }
}

}  // namespace
}  // namespace pc::gus_test
