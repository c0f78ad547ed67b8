// The whole program's start on the PC: picture mode, the buffer, picture 0
// with its palette; and the path taken when DPMI refuses the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "machine/pc.h"
#include "slideshow/pcx.h"
#include "slideshow/slideshow.h"

// Runs slideshow_main on an emulated PC and judges it by the interrupts it calls, the exit code it
// leaves and the pixels on the screen. record turns the machine's text trace into a Recorder, so
// it has to be attached before pc_run; called then searches that list. One test stops the show by
// a clock limit while it still runs, the other gives DPMI no memory and expects the program to end
// by itself.
extern uint32_t picture_buffer;

namespace {

struct Recorder {
    std::vector<std::string> interrupts;
    std::vector<std::string> exits;
};

// The callback holds a reference to into, so the Recorder has to outlive the run. A line that fits
// neither pattern is dropped.
void record(pc::Pc& machine, Recorder& into) {
    pc::pc_attach_trace(machine, [&into](std::string_view line) {
        unsigned long long clock = 0;
        unsigned vector = 0, eax = 0;
        int code = 0;
        // sscanf needs a terminated string, which a string_view does not promise.
        const std::string text(line);
        if (std::sscanf(text.c_str(), "%llu int %x %x", &clock, &vector, &eax) == 3) {
            char call[24];
            // Keeps AX alone, where AH is the function: vector 0x10 with EAX 0x00000013 becomes
            // "10:0013".
            std::snprintf(call, sizeof call, "%02x:%04x", vector, eax & 0xFFFF);
            into.interrupts.push_back(call);
        } else if (std::sscanf(text.c_str(), "%llu exit %d", &clock, &code) == 2) {
            into.exits.push_back(std::to_string(code));
        }
    });
}

bool called(const Recorder& r, const std::string& call) {
    return std::find(r.interrupts.begin(), r.interrupts.end(), call) != r.interrupts.end();
}

constexpr pc::Clock kPitHz = 1193182;

TEST(Spine, ShowsPictureZeroWithItsPaletteInPictureMode) {
    auto machine = pc::pc_create(pc::Config{});
    Recorder trace;
    record(*machine, trace);
    // A third of a second: past picture 0's presentation, long before the next pattern.
    const pc::RunResult result = pc::pc_run(*machine, slideshow_main, kPitHz / 3);
    ASSERT_TRUE(result.hit_limit) << result.error;
    EXPECT_TRUE(called(trace, "10:0013")) << "mode 0x13 set";
    EXPECT_TRUE(called(trace, "31:0501")) << "buffer asked of DPMI";
    EXPECT_NE(picture_buffer, 0u) << "buffer allocated";
    EXPECT_FALSE(pc::pc_text_mode(*machine));

    std::vector<uint8_t> pixels(65536);
    // Sets picture_width, picture_height and rle_end, so the lines that read them must come after
    // it.
    pcx_decode(PictureTable[0], pixels.data());
    ASSERT_EQ(picture_width, 320);
    ASSERT_EQ(picture_height, 200);
    const uint8_t* palette = rle_end + 4;
    std::vector<uint8_t> screen(pc::kScreenRgbBytes);
    pc::pc_screen_rgb(*machine, screen.data());
    int wrong = 0;
    for (size_t i = 0; i < 64000; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            // Six bits reach the DAC; the screen's 8-bit value carries them on top.
            if ((screen[i * 3 + c] >> 2) != (palette[pixels[i] * 3 + c] >> 2)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "screen differs from picture 0 through its palette";
}

TEST(Spine, RefusedBufferGoesBackToTextModeAndExitsWithZero) {
    pc::Config config;
    config.dpmi_memory_bytes = 0;
    auto machine = pc::pc_create(config);
    Recorder trace;
    record(*machine, trace);
    const pc::RunResult result = pc::pc_run(*machine, slideshow_main, 5 * kPitHz);
    EXPECT_FALSE(result.hit_limit) << "ends at once, without waiting for the song";
    EXPECT_FALSE(result.fault) << result.error;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(trace.exits, std::vector<std::string>{"0"});
    std::vector<std::string> modes;
    for (const std::string& call : trace.interrupts) {
        // rfind from position 0 is a prefix test, so the exact list below also rules out other
        // video calls.
        if (call.rfind("10:", 0) == 0) modes.push_back(call);
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"10:0013", "10:0003"}));
    ASSERT_FALSE(trace.interrupts.empty());
    EXPECT_EQ(trace.interrupts.back(), "21:4c00") << "ends through DOS";
    for (const std::string& call : trace.interrupts) {
        // AH 0x25 sets a vector and AL names it, so five characters match whichever vector it is.
        EXPECT_NE(call.substr(0, 5), "21:25") << "the player was never started: no vector set";
    }
    EXPECT_TRUE(pc::pc_text_mode(*machine));
}

}  // namespace
