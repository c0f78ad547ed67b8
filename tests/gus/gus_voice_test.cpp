// GF1 voice stepping: pitch, loops, the no-loop stop, 16-bit data, active count.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

// Start and end are whole sample addresses, but the position counts in 1/512 of a sample. The
// default frequency moves one sample a frame: 0x0400 >> 1 is 512 of those units.
struct VoiceSetup {
    uint8_t voice = 0;
    uint32_t start = 0;        // sample addresses
    uint32_t end = 0;
    uint32_t position_frac9 = 0;
    uint16_t frequency = 0x0400;
    uint16_t volume = 0xF000;  // one half
    uint8_t control = 0;
};

// Selects the voice first, since the writes that follow go to the selected voice, and writes the
// control last, so the voice runs only once its range, pitch and volume are in place. It leaves
// the voice selected, and callers rely on that for later writes and reads.
void start_voice(GusBench& bench, const VoiceSetup& setup) {
    bench.select(setup.voice);
    bench.write_address(0x02, setup.start);
    bench.write_address(0x04, setup.end);
    // The position is split into its whole sample address and the nine fraction bits.
    bench.write_address(0x0A, setup.position_frac9 >> 9, setup.position_frac9 & 0x1FF);
    bench.write16(0x01, setup.frequency);
    bench.write16(0x09, setup.volume);
    bench.write8(0x0C, 0);  // hard left: no attenuation on the left side
    bench.write8(0x00, setup.control);
}

// The first sample is an address in the 16-bit form, doubled here into a byte address. That holds
// only for the low 0x20000 samples, inside the first bank; higher banks map differently, as the
// table in GusSixteenBit shows.
void upload16(GusBench& bench, uint32_t first_sample, const std::vector<int16_t>& data) {
    for (size_t i = 0; i < data.size(); ++i) {
        bench.poke16(2 * (first_sample + static_cast<uint32_t>(i)), data[i]);
    }
}

// The count may exceed the period, and the wave then runs on into its next cycle. Callers use this
// to put the right interpolation partner behind the loop end.
std::vector<int16_t> sine(int period, int count, double amplitude) {
    std::vector<int16_t> data;
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    }
    return data;
}

// Upward zero crossings, interpolated between frames: cycles per frame.
double measured_cycles_per_frame(const GusBench& bench, size_t from) {
    // A negative value marks that no crossing has been found yet; real crossings lie at zero or
    // later.
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t frame = from + 1; frame < bench.frame_count(); ++frame) {
        const double a = bench.left(frame - 1);
        const double b = bench.left(frame);
        if (a < 0 && b >= 0) {
            // A straight line between the two frames gives the crossing. With -100 at frame 10 and
            // 300 at frame 11 it lies at 10 + 100 / 400 = 10.25. The divisor can't be zero,
            // because a is below zero and b is not.
            const double at = static_cast<double>(frame - 1) + (-a) / (b - a);
            if (first < 0) {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 whole cycles. Fewer than two give no cycle to measure, and the
    // result is 0.
    return crossings > 1 ? (crossings - 1) / (last - first) : 0;
}

struct PitchCase {
    uint8_t active_reg;  // 0x0E
    int voices;
    uint16_t word;
};

// Renders half a second of a looped sine, measures its pitch from the zero crossings and compares
// it with the pitch worked out from the frequency word and voice count.
TEST(GusPitch, ToneEqualsWordOver1024TimesFrameRate) {
    constexpr int kPeriod = 128;  // samples per cycle in DRAM
    const PitchCase cases[] = {
        {0xCD, 14, 0x0400}, {0xCD, 14, 0x1B3A}, {0x0D, 14, 0x0A01},
        {0xDF, 32, 0x0400}, {0xDF, 32, 0x2F10}, {0x1F, 32, 0x0777},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voices << " voices, word " << c.word);
        GusBench bench;
        bench.write8(0x0E, c.active_reg);
        upload16(bench, 0, sine(kPeriod, kPeriod + 2, 16000));
        start_voice(bench, {.start = 0, .end = kPeriod, .frequency = c.word, .control = 0x04 | kLoop});
        const Clock begin = bench.now;
        bench.now = begin + kPitHzNum / kPitHzDen / 2;  // half a second
        bench.flush();
        // The time is taken from the clocks that really passed, since the half second was rounded
        // down to whole clocks.
        const double seconds = static_cast<double>(bench.now - begin) * kPitHzDen / kPitHzNum;
        const double frame_rate = static_cast<double>(bench.frame_count()) / seconds;
        // The margin must cover the unfinished last frame. At 32 voices half a second holds
        // 9646.875 frames, of which 9646 are rendered: about 0.9e-4 short, just within 1e-4. A
        // shorter run would need a wider margin.
        EXPECT_NEAR(frame_rate, 617400.0 / c.voices, 617400.0 / c.voices * 1e-4);
        const double tone_hz = measured_cycles_per_frame(bench, 0) * frame_rate;
        // Bit 0 of the word has no effect and is masked off. Word 0x0400 at 14 voices moves one
        // sample a frame, so the tone is 44100 / 128, about 344.5 Hz.
        const double expected_hz = (c.word & 0xFFFE) / 1024.0 * (617400.0 / c.voices) / kPeriod;
        EXPECT_NEAR(tone_hz, expected_hz, expected_hz * 5e-4);
    }
}

struct LoopCase {
    const char* name;
    uint8_t control;
    uint32_t position_frac9;
    uint16_t frequency;
    bool sixteen_bit = true;
};

// Every frame's position is checked against the fold of the straight line
// p0 + k x step, and the output against the waveform at that position.
TEST(GusLoop, ForwardBackwardAndBidirectionalWithoutDiscontinuity) {
    constexpr uint32_t kStart = 0x200;
    constexpr uint32_t kLength = 128;
    constexpr int64_t kStartF = int64_t{kStart} << 9;
    constexpr int64_t kEndF = int64_t{kStart + kLength} << 9;
    constexpr int64_t kLengthF = kEndF - kStartF;
    // In the second row the step is 0x800, four samples, so 32 frames land exactly on the end. The
    // end itself is in range: the voice sits there for one frame and wraps on the next step.
    const LoopCase cases[] = {
        {"forward", kLoop, (kStart + 5) << 9, 0x1357},
        {"forward lands on end", kLoop, kStart << 9, 0x1000},
        {"backward", kLoop | kBackward, (kStart + 100) << 9 | 0x33, 0x0ABD},
        {"bidirectional", kLoop | kBidi, (kStart + 7) << 9, 0x1F01},
        {"bidirectional from backward", kLoop | kBidi | kBackward, (kStart + 60) << 9, 0x2468},
        {"forward, 8-bit", kLoop, (kStart + 9) << 9 | 0x1C0, 0x0E0F, false},
        {"bidirectional, 8-bit", kLoop | kBidi, (kStart + 3) << 9, 0x3A11, false},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        GusBench bench;
        if (c.sixteen_bit) {
            // Two samples beyond the length are needed: a voice may stand on the end address, and
            // interpolation there also reads the sample after it.
            upload16(bench, kStart, sine(kLength, kLength + 2, 16000));
        } else {
            for (uint32_t i = 0; i < kLength + 2; ++i) {
                // 62.5 in the high byte equals 62.5 x 256 = 16000, the amplitude of the 16-bit
                // wave, so one expected waveform serves both widths.
                bench.poke(kStart + i, static_cast<uint8_t>(std::lround(62.5 * std::sin(2 * std::numbers::pi * i / kLength))));
            }
        }
        // Rounding to 8 bits is off by up to 128, which half volume brings down to 64; the rest of
        // the 80 leaves room for interpolation.
        const double tolerance = c.sixteen_bit ? 6 : 80;  // 8-bit data: within half a step of 256
        start_voice(bench, {.start = kStart, .end = kStart + kLength, .position_frac9 = c.position_frac9,
                            .frequency = c.frequency,
                            .control = static_cast<uint8_t>(c.control | (c.sixteen_bit ? k16Bit : 0))});
        const int64_t step = c.frequency >> 1;
        const bool bidi = (c.control & kBidi) != 0;
        const bool starts_backward = (c.control & kBackward) != 0;
        // Frame k sounds the position held before its step. So position and direction are checked
        // first, then one frame is run and compared with the same expected position.
        for (int64_t k = 0; k <= 400; ++k) {
            int64_t expected = 0;
            bool backward = false;
            if (!bidi) {
                // The straight line is folded back by whole lengths. Both comparisons are strict,
                // so landing exactly on the end or the start doesn't wrap yet.
                expected = static_cast<int64_t>(c.position_frac9) + (starts_backward ? -k : k) * step;
                while (expected > kEndF) expected -= kLengthF;
                while (expected < kStartF) expected += kLengthF;
                backward = starts_backward;
            } else {
                // Distance travelled along the triangle, measured from the start.
                const int64_t offset = static_cast<int64_t>(c.position_frac9) - kStartF;
                // The triangle is 2 x length long: rising in the first half, falling in the
                // second. A voice that starts backward at some offset is therefore placed on the
                // falling half, at 2 x length - offset.
                const int64_t unfolded = (starts_backward ? 2 * kLengthF - offset : offset) + k * step;
                const int64_t r = unfolded % (2 * kLengthF);
                // In the first bidirectional row the offset is 3584 and the step 3968, with a
                // length of 65536. Frame 16 unfolds to 67072, 1536 past the end, and folds to
                // 64000, 1536 before it, now moving backward.
                expected = kStartF + (r <= kLengthF ? r : 2 * kLengthF - r);
                // A voice that has come down exactly onto the start still counts as backward,
                // because it turns only on the step that would pass the bound. The check for
                // unfolded > 0 excludes a voice that merely begins there.
                backward = r > kLengthF || (r == 0 && unfolded > 0);
            }
            ASSERT_EQ(bench.position_frac9(), static_cast<uint32_t>(expected)) << "frame " << k;
            ASSERT_EQ((bench.read8(0x80) & kBackward) != 0, backward) << "frame " << k;
            bench.run_frames(1);
            const double phase = 2 * std::numbers::pi * (static_cast<double>(expected - kStartF) / 512.0) / kLength;
            ASSERT_NEAR(bench.left(static_cast<size_t>(k)), 8000 * std::sin(phase), tolerance) << "frame " << k;
        }
    }
}

struct StopCase {
    const char* name;
    uint8_t control;
    uint32_t position_frac9;
    uint16_t frequency;
};

// Without a loop the voice stops on the step that would leave the range
// and stays on its last in-range position, still sounding its sample.
TEST(GusStop, NoLoopStopsOnLastInRangePositionAndKeepsSounding) {
    // The expected stop is computed as the number of whole steps that fit in the remaining room.
    // One frame more must set the stopped bit without moving the position.
    constexpr uint32_t kStart = 0x400;
    constexpr uint32_t kEnd = 0x440;
    const StopCase cases[] = {
        {"forward", 0, kStart << 9, 0x0C35},
        {"forward reaching the end exactly", 0, kStart << 9, 0x0800},  // 2 samples a frame
        {"backward", kBackward, (kEnd - 1) << 9 | 0x101, 0x09A1},
        {"backward reaching the start exactly", kBackward, kEnd << 9, 0x1000},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        GusBench bench;
        std::vector<int16_t> ramp;
        // The sample is a straight line, so interpolation is exact at any fraction and the
        // expected level follows directly from the position. It runs past the end at 0x40 to
        // supply the interpolation partner there.
        for (int i = 0; i <= 0x42; ++i) ramp.push_back(static_cast<int16_t>(200 * i + 1000));
        upload16(bench, kStart, ramp);
        start_voice(bench, {.start = kStart, .end = kEnd, .position_frac9 = c.position_frac9,
                            .frequency = c.frequency, .control = static_cast<uint8_t>(c.control | k16Bit)});
        const int64_t step = c.frequency >> 1;
        const bool backward = (c.control & kBackward) != 0;
        const int64_t room = backward ? c.position_frac9 - (int64_t{kStart} << 9)
                                      : (int64_t{kEnd} << 9) - c.position_frac9;
        // In the first row the step is 0x61A = 1562 and the room 32768, so 20 steps fit and reach
        // 31240. The next would reach 32802 and leave the range. Where the bound is met exactly,
        // that step still counts as in range.
        const int64_t in_range_steps = room / step;
        const int64_t last = c.position_frac9 + (backward ? -in_range_steps : in_range_steps) * step;
        bench.run_frames(in_range_steps);
        EXPECT_EQ(bench.position_frac9(), static_cast<uint32_t>(last));
        EXPECT_EQ(bench.read8(0x80) & kStopped, 0);
        bench.run_frames(1);
        EXPECT_EQ(bench.position_frac9(), static_cast<uint32_t>(last));
        EXPECT_EQ(bench.read8(0x80) & kStopped, kStopped);
        const size_t stopped_at = bench.frame_count();
        bench.run_frames(100);
        EXPECT_EQ(bench.position_frac9(), static_cast<uint32_t>(last));
        const double value = 1000 + 200 * ((last - (int64_t{kStart} << 9)) / 512.0);
        // Starts at the frame in which the voice stopped: it already sounds the last position, and
        // so must the hundred frames after it.
        for (size_t frame = stopped_at - 1; frame < bench.frame_count(); ++frame) {
            ASSERT_NEAR(bench.left(frame), value / 2, 1.5) << "frozen sample at half volume";
        }
    }
}

// A frozen voice's constant follows the DRAM it reads, written while it
// sounds, and its own registers, back and forth; mixed in place or beside.
TEST(GusFrozen, FollowsItsBytesAndRegistersBackAndForth) {
    constexpr uint32_t kAt = 0x300;
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside" : "in place");
        GusBench bench(true, beside);
        // Two pairs of equal samples, so moving the position by two switches to a different
        // constant while start and end stay as they are.
        upload16(bench, kAt, {4000, 4000, -6000, -6000});
        start_voice(bench, {.start = kAt, .end = kAt + 4, .position_frac9 = kAt << 9,
                            .control = static_cast<uint8_t>(kStopped | kStop | k16Bit)});
        std::vector<size_t> ends;
        // Runs 64 frames under the present bytes and registers and notes where the stretch ends,
        // so each change made between calls falls on a known boundary.
        const auto sound_for = [&] {
            bench.run_frames(64);
            bench.wait();
            ends.push_back(bench.frame_count());
        };
        sound_for();
        upload16(bench, kAt, {1000, 1000});
        sound_for();
        upload16(bench, kAt, {4000, 4000});
        sound_for();
        bench.write_address(0x0A, kAt + 2);  // onto the other pair, then back
        sound_for();
        bench.write_address(0x0A, kAt);
        sound_for();
        bench.write16(0x09, 0xE000);  // a quarter of the volume
        sound_for();
        // Sample values at half volume: 4000 gives 2000, 1000 gives 500 and -6000 gives -3000. The
        // last stretch plays 4000 at a quarter, which is 1000.
        const double expected[] = {2000, 500, 2000, -3000, 2000, 1000};
        size_t from = 0;
        for (size_t piece = 0; piece < ends.size(); ++piece) {
            // The frames of each stretch after the change has taken hold.
            for (size_t frame = from + 2; frame < ends[piece]; ++frame) {
                ASSERT_NEAR(bench.left(frame), expected[piece], 1.5) << "stretch " << piece << ", frame " << frame;
            }
            from = ends[piece];
        }
    }
}

// A frozen voice started again reads DRAM anywhere: bytes written under
// it later in the same stretch of frames sound only from the write on, as
// when the frames before the write were rendered first.
TEST(GusFrozen, StartedAgainHearsDramWrittenAfter) {
    constexpr uint32_t kAt = 0x300;
    constexpr uint32_t kPlay = 0x800;
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "beside" : "in place");
        std::vector<std::vector<int16_t>> heard;
        // The script runs twice. One run renders the due frames before the DRAM write, the other
        // leaves them pending when the write arrives. The output must be the same.
        for (const bool render_first : {false, true}) {
            GusBench bench(true, beside);
            upload16(bench, kAt, {3000, 3000});
            upload16(bench, kPlay, std::vector<int16_t>(64, 2000));
            start_voice(bench, {.start = kAt, .end = kAt + 2, .position_frac9 = kAt << 9,
                                .control = static_cast<uint8_t>(kStopped | kStop | k16Bit)});
            bench.run_frames(50);
            bench.now = gus_frame_due_clock(bench.card(), bench.card().stretch_frames + 30);
            bench.select(0);  // 30 frames due, the voice frozen in the still sum
            // The new range and position are written while the voice is still stopped, and the
            // control follows last, so it starts on the new bytes and never runs through the old
            // range.
            bench.write_address(0x02, kPlay);
            bench.write_address(0x04, kPlay + 60);
            bench.write_address(0x0A, kPlay);  // it leaves the sum
            bench.write8(0x00, static_cast<uint8_t>(k16Bit | kLoop));
            bench.now = gus_frame_due_clock(bench.card(), bench.card().stretch_frames + 100);
            bench.select(0);  // 100 frames due, played from the old bytes
            if (render_first) bench.flush();
            upload16(bench, kPlay, std::vector<int16_t>(64, -5000));
            bench.run_frames(100);
            bench.wait();
            heard.push_back(bench.samples);
        }
        // Two samples are stored per frame, so this asks for more than 240 frames. Without it, two
        // recordings that were both empty or cut short could still compare equal.
        ASSERT_GT(heard[0].size(), 2u * 240);
        EXPECT_EQ(heard[0], heard[1]);
    }
}

struct Address16Case {
    uint32_t position;        // 16-bit form
    uint32_t first_byte;      // where its sample sits
    uint32_t next_byte;       // where the interpolation partner sits
};

TEST(GusSixteenBit, AddressFormAndWrapInsideBank) {
    // The 16-bit form keeps the two top bits as the bank, drops bit 17 and doubles the low 17
    // bits. 0x4ABCD has bank 0x40000 and low part 0x0ABCD, which doubles to 0x1579A, giving byte
    // 0x5579A.
    const Address16Case cases[] = {
        {0x00010, 0x00020, 0x00022},
        {0x4ABCD, 0x5579A, 0x5579C},
        {0xE0005, 0xC000A, 0xC000C},  // address bit 17 is not used
        {0x5FFFF, 0x7FFFE, 0x40000},  // the next word wraps inside bank 1
        {0x1FFFF, 0x3FFFE, 0x00000},
    };
    for (const Address16Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.position);
        GusBench bench;
        bench.poke16(c.first_byte, 12000);
        bench.poke16(c.next_byte, -4000);
        // Half way between the two: fraction 0x100 of 0x200.
        start_voice(bench, {.start = 0, .end = 0xFFFFF, .position_frac9 = c.position << 9 | 0x100,
                            .frequency = 0, .control = static_cast<uint8_t>(k16Bit | kStop)});
        bench.run_frames(1);
        // The mean of 12000 and -4000 is 4000, and half volume makes it 2000. A partner fetched
        // from a wrong address would shift the mean.
        EXPECT_NEAR(bench.left(0), (12000 - 4000) / 2 / 2, 1);
    }
}

TEST(GusEightBit, SignedHighByteAndInterpolationWeights) {
    struct Case {
        int8_t s0;
        int8_t s1;
        uint32_t frac9;
    };
    const Case cases[] = {{0x40, 0x40, 0}, {-0x80, 0x7F, 0}, {0x10, 0x50, 0x080}, {0x10, 0x50, 0x1FF},
                          {-0x20, 0x20, 0x100}, {0x7F, -0x80, 0x0C1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.s0) << " " << int(c.s1) << " " << c.frac9);
        GusBench bench;
        bench.poke(0x777, static_cast<uint8_t>(c.s0));
        bench.poke(0x778, static_cast<uint8_t>(c.s1));
        start_voice(bench, {.start = 0, .end = 0xFFFFF, .position_frac9 = 0x777u << 9 | c.frac9,
                            .frequency = 0, .volume = 0xFFF0, .control = kStop});
        bench.run_frames(1);
        // The lowest of the nine fraction bits has no weight: 0x0C1 >> 1 is 0x60, or 0.375.
        // Between 0x7F and -0x80 that gives 256 x (79.375 - 48) = 8032, and 8016 after the top
        // gain of 511 / 512.
        const double f = (c.frac9 >> 1) / 256.0;  // top 8 fraction bits
        const double interpolated = 256.0 * (c.s0 * (1 - f) + c.s1 * f);
        EXPECT_NEAR(bench.left(0), interpolated * 511 / 512, 2);
    }
}

struct ActiveCase {
    uint8_t active_reg;
    uint8_t voice;
    bool processed;
};

TEST(GusActiveVoices, VoicesFromCountUpAreNotProcessed) {
    // The rows sit on both sides of the limit: with 14 voices the last one processed is number 13.
    // 0xC4 asks for 5 and still yields 14.
    const ActiveCase cases[] = {
        {0xCD, 13, true}, {0xCD, 14, false}, {0xC4, 13, true},  // fewer than 14 count as 14
        {0x04, 14, false}, {0xDF, 31, true}, {0xD3, 19, true}, {0xD3, 20, false}, {0xFF, 31, true},
    };
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.active_reg) << " voice " << std::dec << int(c.voice));
        GusBench bench;
        bench.write8(0x0E, c.active_reg);
        for (uint32_t address = 0x1000; address < 0x1100; ++address) bench.poke(address, 0x50);
        start_voice(bench, {.voice = c.voice, .start = 0x1000, .end = 0x1080, .position_frac9 = 0x1000 << 9,
                            .frequency = 0x0400, .control = kLoop});
        bench.write8(0x06, 0x3F);
        bench.write8(0x07, 0x10);
        bench.write8(0x08, 0xF0);
        // The next step from 0xF00 would pass the end at once, so a processed ramp sets its
        // stopped bit in the first frame and leaves the volume alone. That is why the volume read
        // back below is 0xF000 for either kind of voice.
        bench.write8(0x0D, 0x00);  // ramp up from 0xF00: stops at once if processed
        // Forty frames at one sample each reach 0x1028, short of the end at 0x1080. The loop
        // therefore can't bring a processed voice back to its start and make it look unmoved.
        bench.run_frames(40);
        EXPECT_EQ(bench.position_frac9() != (0x1000u << 9), c.processed);
        EXPECT_EQ((bench.read8(0x8D) & kStopped) != 0, c.processed);
        bool sounded = false;
        for (size_t frame = 0; frame < bench.frame_count(); ++frame) sounded |= bench.left(frame) != 0;
        EXPECT_EQ(sounded, c.processed);
        // Their registers stay accessible.
        EXPECT_EQ(bench.read16(0x89), 0xF000);
    }
}

}  // namespace
}  // namespace pc::gus_test
