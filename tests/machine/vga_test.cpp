// VGA retrace timing, the DAC ports and the default palette.
#include "tests/machine/machine_fixture.h"

#include <cmath>
#include <cstring>

#include "machine/vga.h"

namespace {

using namespace machine_test;

// Retrace k begins at dot k * 359200 + 412 * 800 of a 25.175 MHz dot clock;
// in PIT clocks (315 MHz / 264) that is the first clock at or after
// dot / 25175000 * 315000000 / 264 seconds-to-clocks.
pc::Clock retrace_start_from_dots(uint64_t k) {
    __int128 dot = static_cast<__int128>(k) * 800 * 449 + 412 * 800;
    __int128 num = dot * 315000000;
    __int128 den = static_cast<__int128>(25175000) * 264;
    return static_cast<pc::Clock>((num + den - 1) / den);
}

TEST(VgaTiming, RetraceStartsFollowTheDotClockWithoutDrift) {
    const uint64_t frames[] = {0, 1, 2, 3, 100, 6300, 11077, 11078, 1000000};
    for (uint64_t k : frames) {
        pc::Clock start = pc::vga_retrace_clock(k);
        EXPECT_EQ(start, retrace_start_from_dots(k)) << k;
        EXPECT_TRUE(pc::vga_in_retrace(start)) << k;
        EXPECT_FALSE(pc::vga_in_retrace(start - 1)) << k;
    }
    // 11077 frames are exactly 188580000 clocks.
    EXPECT_EQ(pc::vga_retrace_clock(11077) - pc::vga_retrace_clock(0), 188580000);
}

TEST(VgaTiming, Bit3LastsTwoLinesEachFrame) {
    // Two lines are 1600 dots: 1600 * 525 / 11077 = 75.8 clocks.
    for (uint64_t k = 0; k < 50; ++k) {
        pc::Clock start = pc::vga_retrace_clock(k);
        pc::Clock c = start;
        while (pc::vga_input_status(c) & pc::kVgaStatusRetrace) ++c;
        EXPECT_GE(c - start, 75) << k;
        EXPECT_LE(c - start, 76) << k;
        // And nothing else in the frame sets it.
        for (pc::Clock t = pc::vga_retrace_clock(k) + 80; t < pc::vga_retrace_clock(k + 1); t += 7)
            ASSERT_FALSE(pc::vga_input_status(t) & pc::kVgaStatusRetrace) << k << " " << t;
    }
}

// The port holds its last answer between the beam's changes: polled at
// every clock, at every other clock, or with gaps of a line or a frame, it
// reads what the beam's position gives at that clock.
TEST(VgaTiming, StatusPortReadsTheBeamAtEveryClock) {
    for (pc::Clock stride : {1, 2, 37, 38, 39, 5000, 33637}) {
        pc::Vga vga;
        for (pc::Clock c = 0; c < 3 * 33637; c += stride)
            ASSERT_EQ(pc::vga_read(vga, pc::kVgaInputStatusPort, c), pc::vga_input_status(c)) << stride << " " << c;
    }
}

class VgaOnPc : public PcTest {};

void frames_program() {
    // Poll status until five retraces have begun, as a program waits for them.
    int seen = 0;
    bool was = false;
    while (seen < 5) {
        bool now = platform_in8(0x3DA) & 8;
        if (now && !was) ++seen;
        was = now;
    }
    terminate(0);
}

TEST_F(VgaOnPc, PolledRetraceEdgesMatchFrameEvents) {
    std::vector<pc::Frame> frames;
    pc::pc_attach_frame_sink(*machine, [&](const pc::Frame& f) { frames.push_back(f); });
    ASSERT_EQ(run(frames_program).exit_code, 0);
    // The first in8 that saw bit 3 after it was clear, per retrace.
    std::vector<pc::Clock> rises;
    bool was = false;
    for (const TraceEntry& e : entries("in8")) {
        bool now = e.b & 8;
        if (now && !was) rises.push_back(e.clock);
        was = now;
    }
    auto frame_lines = entries("frame");
    ASSERT_EQ(rises.size(), 5u);
    ASSERT_GE(frame_lines.size(), 5u);
    ASSERT_GE(frames.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(rises[k], retrace_start_from_dots(k)) << k;
        EXPECT_EQ(frame_lines[k].clock, rises[k]) << k;
        EXPECT_EQ(frame_lines[k].a, k);
        EXPECT_EQ(frames[k].number, k);
        EXPECT_EQ(frames[k].clock, rises[k]);
    }
}

uint8_t g_read_back[9];

void dac_program() {
    platform_out8(0x3C8, 254);
    const uint8_t values[9] = {1, 2, 3, 0x3F, 0x40 | 5, 0xFF, 7, 8, 9};  // 254, 255, then wraps to 0
    for (uint8_t v : values) platform_out8(0x3C9, v);
    platform_out8(0x3C7, 254);
    for (uint8_t& v : g_read_back) v = platform_in8(0x3C9);
    terminate(0);
}

TEST_F(VgaOnPc, DacWritesAndReadsAutoIncrementAndKeepSixBits) {
    ASSERT_EQ(run(dac_program).exit_code, 0);
    const uint8_t expected[9] = {1, 2, 3, 0x3F, 5, 0x3F, 7, 8, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g_read_back[i], expected[i]) << i;
    EXPECT_EQ(machine->vga.dac[0][0], 7);
    EXPECT_EQ(machine->vga.dac[255][1], 5);
}

void mode13_program() {
    RegisterBlock r;
    r.eax = 0x0013;
    platform_interrupt(0x10, r);
    uint8_t* screen = platform_linear(0xA0000);
    screen[0] = 1;       // standard blue 00,00,2A
    screen[1] = 32;      // first hue: 00,00,3F
    screen[319] = 8;     // dark grey 15,15,15
    screen[320] = 0x28;  // red, 3F,00,00
    terminate(0);
}

TEST_F(VgaOnPc, ModeSetClearsScreenAndShowsItThroughTheDefaultDac) {
    std::memset(machine->mem.low.get() + 0xA0000, 0x55, 64000);
    ASSERT_EQ(run(mode13_program).exit_code, 0);
    EXPECT_FALSE(pc::pc_text_mode(*machine));
    std::vector<uint8_t> rgb(64000 * 3);
    pc::pc_screen_rgb(*machine, rgb.data());
    struct Case { int pixel; uint8_t r, g, b; };
    // 6-bit v shown as v * 255 / 63 rounded: 2A -> 170, 15 -> 85, 3F -> 255.
    const Case cases[] = {{0, 0, 0, 170}, {1, 0, 0, 255}, {319, 85, 85, 85}, {320, 255, 0, 0}, {2, 0, 0, 0}, {63999, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(rgb[3 * c.pixel], c.r) << c.pixel;
        EXPECT_EQ(rgb[3 * c.pixel + 1], c.g) << c.pixel;
        EXPECT_EQ(rgb[3 * c.pixel + 2], c.b) << c.pixel;
    }
}

TEST(VgaPalette, DefaultDacHoldsTheBiosColours) {
    pc::Vga vga;
    pc::vga_load_default_palette(vga);
    struct Case { int index; uint8_t r, g, b; };
    const Case cases[] = {
        {0, 0, 0, 0}, {6, 0x2A, 0x15, 0x00}, {9, 0x15, 0x15, 0x3F}, {15, 0x3F, 0x3F, 0x3F},
        {16, 0, 0, 0}, {23, 0x18, 0x18, 0x18}, {31, 0x3F, 0x3F, 0x3F},
        {32, 0x00, 0x00, 0x3F}, {33, 0x10, 0x00, 0x3F}, {36, 0x3F, 0x00, 0x3F},  // blue -> magenta
        {40, 0x3F, 0x00, 0x00}, {44, 0x3F, 0x3F, 0x00}, {48, 0x00, 0x3F, 0x00},  // red, yellow, green
        {52, 0x00, 0x3F, 0x3F}, {55, 0x00, 0x10, 0x3F},                          // cyan, back to blue
        {56, 0x1F, 0x1F, 0x3F}, {104, 0x00, 0x00, 0x1C}, {247, 0x0B, 0x0C, 0x10},
        {248, 0, 0, 0}, {255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vga.dac[c.index][0], c.r) << c.index;
        EXPECT_EQ(vga.dac[c.index][1], c.g) << c.index;
        EXPECT_EQ(vga.dac[c.index][2], c.b) << c.index;
    }
}

}  // namespace

namespace screen_steps {

// Each step acts, then lets two retraces pass so that the sink sees it.
int g_step = 0;
uint8_t* g_kept_screen = nullptr;   // a video memory pointer kept across calls

void next_step() {
    ++g_step;
    for (int seen = 0; seen < 2;) {
        const bool was = platform_in8(0x3DA) & 8;
        if (!was && (platform_in8(0x3DA) & 8)) ++seen;
    }
}

void set_mode(uint32_t mode) {
    RegisterBlock r;
    r.eax = mode;
    platform_interrupt(0x10, r);
}

void dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    platform_out8(0x3C8, index);
    platform_out8(0x3C9, red);
    platform_out8(0x3C9, green);
    platform_out8(0x3C9, blue);
}

void program() {
    g_step = 0;
    next_step();                          // 1: text screen at power-on
    set_mode(0x13);
    g_kept_screen = platform_linear(0xA0000);
    next_step();                          // 2: mode 13h: black, shown
    next_step();                          // 3: nothing happens
    g_kept_screen[100] = 9;               // through a pointer from an earlier call
    next_step();                          // 4: one pixel
    dac_entry(9, 0x15, 0x15, 0x3F);       // the value it already has
    next_step();                          // 5: the same screen
    dac_entry(9, 0x3F, 0, 0);
    next_step();                          // 6: the pixel turns red
    dac_entry(200, 0x3F, 0x3F, 0x3F);     // a colour no pixel uses: the DAC changed
    next_step();                          // 7
    set_mode(0x03);
    next_step();                          // 8: text screen
    g_kept_screen[5] = 3;                 // hidden behind the text screen
    next_step();                          // 9
    terminate(0);
}

}  // namespace screen_steps

// The screen version changes exactly with what the screen shows, and the
// image built on request is the screen at that retrace.
TEST_F(VgaOnPc, ScreenVersionFollowsVideoMemoryDacAndMode) {
    std::vector<uint64_t> version_at_step(10, 0);
    std::vector<uint8_t> expected(64000 * 3);
    int built = 0, mismatched = 0;
    pc::pc_attach_frame_sink(*machine, [&](const pc::Frame& f) {
        EXPECT_EQ(f.rgb, nullptr) << "the PC's frames build nothing unasked";
        version_at_step[screen_steps::g_step] = pc::frame_screen_version(f);
        if (f.number % 3 == 0) {
            ++built;
            pc::pc_screen_rgb(*f.source, expected.data());
            mismatched += std::memcmp(pc::frame_rgb(f), expected.data(), expected.size()) != 0;
        }
    });
    ASSERT_EQ(run(screen_steps::program).exit_code, 0);
    const std::vector<uint64_t>& v = version_at_step;
    EXPECT_EQ(v[2], v[1] + 1) << "mode set";
    EXPECT_EQ(v[3], v[2]) << "nothing happened";
    EXPECT_EQ(v[4], v[3] + 1) << "a write through a kept pointer";
    EXPECT_EQ(v[5], v[4]) << "a DAC write of the same colour";
    EXPECT_EQ(v[6], v[5] + 1) << "a DAC write of a new colour";
    EXPECT_EQ(v[7], v[6] + 1) << "an unused colour still changes the DAC";
    EXPECT_EQ(v[8], v[7] + 1) << "back to text";
    EXPECT_EQ(v[9], v[8]) << "video memory behind the text screen";
    EXPECT_GT(built, 3);
    EXPECT_EQ(mismatched, 0);
}
