// GF1 volume: log gain, ramps, pan attenuation, saturation and the DAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

// A stopped 16-bit voice over a constant sample: its level is the gain.
void hold_sample(GusBench& bench, uint8_t voice, int16_t sample, uint16_t volume, uint8_t pan) {
    // Each voice gets a sample word of its own, 0x100 apart, so several can be held at once with
    // different values. The address is in 16-bit form, hence the doubling for the byte address.
    const uint32_t address = 0x100u * (voice + 1);
    bench.poke16(2 * address, sample);
    bench.select(voice);
    bench.write_address(0x0A, address);
    bench.write16(0x09, volume);
    bench.write8(0x0C, pan);
    // The control comes last and keeps the voice stopped: it doesn't move but still sounds its
    // sample. The voice stays selected, so a caller can go on to set its ramp.
    bench.write8(0x00, k16Bit | kStop);
}

struct Levels {
    int left;
    int right;
};

// A new bench for every call keeps earlier voices and ramps out of the result, and with a constant
// sample one frame is enough.
Levels levels_of(int16_t sample, uint16_t volume, uint8_t pan) {
    GusBench bench;
    hold_sample(bench, 0, sample, volume, pan);
    bench.run_frames(1);
    return {bench.left(0), bench.right(0)};
}

double db(double ratio) { return 20 * std::log10(ratio); }

TEST(GusVolume, OneExponentStepIsSixDecibelsAndMantissaIsLinear) {
    const double six_db = db(2.0);
    // 0x4000 is a power of two, so at mantissa 0 the levels double exactly, from 2 to 4 at
    // exponent 4. Lower exponents soon truncate to 0, where the ratio would be undefined.
    for (int exponent = 4; exponent <= 15; ++exponent) {
        SCOPED_TRACE(exponent);
        const int lower = levels_of(0x4000, static_cast<uint16_t>((exponent - 1) << 12), 0).left;
        const int upper = levels_of(0x4000, static_cast<uint16_t>(exponent << 12), 0).left;
        ASSERT_GT(lower, 0);
        EXPECT_NEAR(db(static_cast<double>(upper) / lower), six_db, 0.005);
        for (int mantissa : {0x00, 0x40, 0x80, 0xFF}) {
            // The low four bits are set on purpose: the expected gain uses only the upper 12, so
            // they must not change the level.
            const uint16_t volume = static_cast<uint16_t>((exponent << 12) | (mantissa << 4) | 0xF);
            EXPECT_NEAR(levels_of(0x4000, volume, 0).left, gain_reference(0x4000, volume >> 4), 1.0)
                << "mantissa " << mantissa;
        }
    }
    EXPECT_EQ(levels_of(0x4000, 0xF000, 0).left, 0x2000) << "one half";
    EXPECT_EQ(levels_of(-0x4000, 0xF000, 0).left, -0x2000);
    // The highest volume is not quite unity: mantissa 0xFF at the top exponent gives (256 + 255) /
    // 512 = 511 / 512.
    EXPECT_NEAR(levels_of(0x7FF0, 0xFFF0, 0).left, 0x7FF0 * 511.0 / 512, 1.0);
}

// Volumes are 12-bit values, while start and end are bytes compared as their value times 16: 0xEF
// means 0xEF0. The low six bits of the rate are the increment, and the top two make it act every
// 1, 8, 64 or 512 frames.
struct RampCase {
    const char* name;
    uint16_t volume12;
    uint8_t rate;
    uint8_t start;
    uint8_t end;
    uint8_t control;
    int frames;
    uint16_t expected12;
    uint8_t expected_control;
};

// Expected values worked out by hand from the ramp rules.
constexpr RampCase kRampCases[] = {
    {"up, before its end", 0x100, 0x3F, 0x10, 0xEF, 0x00, 56, 0x100 + 56 * 63, 0x00},
    {"up, meets its end on step 57", 0x100, 0x3F, 0x10, 0xEF, 0x00, 57, 0x100 + 56 * 63, 0x01},
    {"up, lands exactly on the end", 0xEF0 - 63, 0x3F, 0x10, 0xEF, 0x00, 1, 0xEF0, 0x00},
    {"up, past the end next", 0xEF0 - 63, 0x3F, 0x10, 0xEF, 0x00, 2, 0xEF0, 0x01},
    {"down, meets its start", 0x13E, 0x3F, 0x10, 0xEF, 0x40, 1, 0x13E, 0x41},
    {"down, increment 5", 0x800, 0x05, 0x10, 0xEF, 0x40, 10, 0x800 - 50, 0x40},
    {"every 8 frames, 7 frames", 0x100, 0x7F, 0x10, 0xEF, 0x00, 7, 0x100, 0x00},
    {"every 8 frames, 16 frames", 0x100, 0x7F, 0x10, 0xEF, 0x00, 16, 0x100 + 2 * 63, 0x00},
    {"every 64 frames", 0x100, 0xBF, 0x10, 0xEF, 0x00, 127, 0x100 + 63, 0x00},
    {"every 512 frames", 0x100, 0xC1, 0x10, 0xEF, 0x00, 1024, 0x102, 0x00},
    {"started above its end", 0xF00, 0x3F, 0x10, 0xEF, 0x00, 1, 0xF00, 0x01},
    {"started below its start", 0x040, 0x3F, 0x10, 0xEF, 0x40, 1, 0x040, 0x41},
    {"loop up wraps by the overshoot", 0xEC8, 0x3F, 0x10, 0xEF, 0x08, 1, 0x100 + 0x17, 0x08},
    {"loop down wraps by the overshoot", 0x13E, 0x3F, 0x10, 0xEF, 0x48, 1, 0xEF0 - 1, 0x48},
    {"bidirectional up reflects", 0xEC8, 0x3F, 0x10, 0xEF, 0x18, 1, 0xEF0 - 0x17, 0x58},
    {"bidirectional down reflects", 0x13E, 0x3F, 0x10, 0xEF, 0x58, 1, 0x100 + 1, 0x18},
    {"stop bit freezes", 0x500, 0x3F, 0x10, 0xEF, 0x02, 30, 0x500, 0x02},
    {"stopped bit freezes", 0x500, 0x3F, 0x10, 0xEF, 0x01, 30, 0x500, 0x01},
};

// A step that would pass the bound decides the outcome. From 0xEC8, 63 more makes 0xF07, 0x17 past
// 0xEF0. Without a loop the volume stays at 0xEC8 and stops; a loop goes on from 0x100 + 0x17; a
// bidirectional one reflects to 0xEF0 - 0x17 and flips the direction bit 0x40.
TEST(GusRamp, RateBoundsDirectionLoopAndStop) {
    for (const RampCase& c : kRampCases) {
        SCOPED_TRACE(c.name);
        GusBench bench;
        bench.select(3);
        bench.write16(0x09, static_cast<uint16_t>(c.volume12 << 4));
        bench.write8(0x06, c.rate);
        bench.write8(0x07, c.start);
        bench.write8(0x08, c.end);
        // The control is written last, so the ramp starts with volume, rate and bounds already in
        // place.
        bench.write8(0x0D, c.control);
        bench.run_frames(c.frames);
        EXPECT_EQ(bench.read16(0x89), c.expected12 << 4);
        EXPECT_EQ(bench.read8(0x8D), c.expected_control);
    }
}

// 12-bit 0x100 up to 0xEF0 at 63 a frame: the end on the 57th step,
// about 1.29 ms at 14 voices and 2.95 ms at 32.
TEST(GusRamp, FastestRampReachesItsEndOnStep57) {
    struct Case {
        uint8_t active_reg;
        int voices;
        double ms;
    };
    for (const Case& c : {Case{0xCD, 14, 1.29}, Case{0xDF, 32, 2.95}}) {
        SCOPED_TRACE(c.voices);
        GusBench bench;
        bench.write8(0x0E, c.active_reg);
        bench.select(0);
        bench.write16(0x09, 0x1000);
        bench.write8(0x06, 0x3F);
        bench.write8(0x07, 0x10);
        bench.write8(0x08, 0xEF);
        bench.write8(0x0D, 0x00);
        int step = 0;
        // The limit of 1000 steps ends the loop if the stopped bit never appears; the count of 57
        // then fails instead of the test hanging.
        while ((bench.read8(0x8D) & kStopped) == 0 && step < 1000) {
            bench.run_frames(1);
            ++step;
        }
        EXPECT_EQ(step, 57);
        // Ramps step once a frame, so their duration depends on the voice count: 57 x 14 / 617400
        // s is 1.29 ms and 57 x 32 / 617400 s is 2.95 ms.
        EXPECT_EQ(bench.now, due_clock(57, c.voices));
        EXPECT_NEAR(static_cast<double>(bench.now) * kPitHzDen / kPitHzNum * 1000, c.ms, 0.01);
    }
}

TEST(GusRamp, VolumeSoundsAsItRamps) {
    GusBench bench;
    hold_sample(bench, 0, 0x4000, 0x8000, 0);
    bench.write8(0x06, 0x3F);
    bench.write8(0x07, 0x10);
    bench.write8(0x08, 0xEF);
    bench.write8(0x0D, 0x00);
    bench.run_frames(20);
    for (int frame = 0; frame < 20; ++frame) {
        // Each frame sounds the volume held before its own step, so frame 0 is still at 0x800.
        // Frame 19 is at 0x800 + 1197 = 0xCAD, below the end at 0xEF0, so the ramp doesn't stop
        // within the test.
        EXPECT_NEAR(bench.left(frame), gain_reference(0x4000, 0x800 + 63 * frame), 1.0) << frame;
    }
}

// Attenuation in units of the 12-bit volume, where 256 is one exponent step or about 6 dB, and -1
// marks a silent side. The index is the pan position for the left side and 15 minus it for the
// right.
constexpr int kPanAttenuation[16] = {0, 32, 64, 96, 128, 144, 192, 224, 256, 336, 400, 480, 608, 736, 1024, -1};

TEST(GusPan, EachPositionAttenuatesBothSidesInTheLogDomain) {
    constexpr int kVolume12 = 0xF00;
    const int full = levels_of(0x4000, kVolume12 << 4, 0).left;
    for (int pan = 0; pan < 16; ++pan) {
        SCOPED_TRACE(pan);
        const Levels got = levels_of(0x4000, kVolume12 << 4, static_cast<uint8_t>(pan));
        const int left_att = kPanAttenuation[pan];
        const int right_att = kPanAttenuation[15 - pan];
        const double left = left_att < 0 ? 0 : gain_reference(0x4000, kVolume12 - left_att);
        const double right = right_att < 0 ? 0 : gain_reference(0x4000, kVolume12 - right_att);
        EXPECT_NEAR(got.left, left, 1.0);
        EXPECT_NEAR(got.right, right, 1.0);
        // Within an octave the gain is linear, so the drop is near the table's dB, not exact.
        if (left_att >= 0) {
            // At pan 1 the left volume is 0xEE0, a gain of 0.9375 of full or -0.56 dB, where the
            // table's 32 units stand for -0.75 dB. The margin of 0.6 dB covers such gaps.
            EXPECT_NEAR(db(static_cast<double>(got.left) / full), -left_att * 6.0206 / 256, 0.6);
        }
    }
    // Position 7 is not symmetric: the left side loses 224 units, about 5.3 dB, and the right side
    // 256, about 6 dB.
    const Levels centre = levels_of(0x4000, 0xF000, 7);
    EXPECT_NEAR(db(static_cast<double>(centre.left) / full), -5.3, 0.5);
    EXPECT_NEAR(db(static_cast<double>(centre.right) / full), -6.0, 0.1);
}

struct MixCase {
    const char* name;
    std::vector<int16_t> samples;
};

// The sum must be clamped only after the last voice. Clamping at 32767 after 30000 + 30000 and
// then taking away 30000 would leave 2767 instead of nearly 30000.
TEST(GusMix, SidesSummedThenSaturatedOncePerFrame) {
    const MixCase cases[] = {
        {"plain sum", {20000, -5000, 3000}},
        {"positive clip", {30000, 30000}},
        {"negative clip", {-30000, -30000, -100}},
        {"partial sums beyond range, total within", {30000, 30000, -30000}},
        {"many voices", {9000, 9000, 9000, 9000, 9000, -32768, 12, 7, -1, 5000, 4000, 3000, 2000, 1000}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        GusBench bench;
        double sum = 0;
        for (size_t voice = 0; voice < c.samples.size(); ++voice) {
            // Hard right sends everything to one side at the highest volume, so the other side
            // must be exactly 0.
            hold_sample(bench, static_cast<uint8_t>(voice), c.samples[voice], 0xFFF0, 15);  // hard right
            sum += gain_reference(c.samples[voice], 0xFFF);
        }
        bench.run_frames(3);
        const double expected = std::clamp(sum, -32768.0, 32767.0);
        for (size_t frame = 0; frame < 3; ++frame) {
            // Each voice's product truncates by less than 1; a clipped side is exact.
            const double slack = expected == sum ? static_cast<double>(c.samples.size()) : 0.0;
            EXPECT_NEAR(bench.right(frame), expected, slack);
            EXPECT_EQ(bench.left(frame), 0);
        }
    }
}

TEST(GusMix, DacOffAndLineOutputOffAreSilentButVoicesMove) {
    struct Case {
        const char* name;
        uint8_t reset;
        uint8_t mix;
        bool audible;
    };
    // The rows show that bit 1 of the reset register must be set for sound and bit 1 of the mix
    // register must be clear. Bit 0 of the mix register, the line input, makes no difference.
    const Case cases[] = {
        {"on", 0x03, 0x08, true},        {"DAC off", 0x01, 0x08, false},
        {"line out off", 0x07, 0x0A, false}, {"line in off only", 0x07, 0x09, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GusBench bench;
        for (uint32_t address = 0x500; address < 0x600; ++address) bench.poke(address, 0x30);
        bench.select(1);
        bench.write_address(0x02, 0x500);
        bench.write_address(0x04, 0x5F0);
        bench.write_address(0x0A, 0x500);
        bench.write16(0x01, 0x0800);
        bench.write16(0x09, 0xE000);
        bench.write8(0x00, kLoop);
        bench.write8(0x4C, c.reset);
        gus_out8(bench.card(), 0x000, c.mix, bench.now);
        bench.run_frames(10);
        // The voice moves two samples a frame, so ten frames bring it 20 samples on from 0x500,
        // whether or not the output can be heard.
        EXPECT_EQ(bench.position_frac9(), (0x500u + 20) << 9);
        for (size_t frame = 0; frame < 10; ++frame) {
            EXPECT_EQ(bench.left(frame) != 0, c.audible) << frame;
        }
    }
}

}  // namespace
}  // namespace pc::gus_test
