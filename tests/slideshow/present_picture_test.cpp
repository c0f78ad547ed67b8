// Pictures on the PC's screen: the palette through the DAC, the centring
// margins of every picture size, the rows laid out, and the retrace wait.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "machine/pc.h"
#include "platform/platform.h"
#include "slideshow/pcx.h"

namespace {

constexpr int kScreenW = 320;
constexpr int kScreenH = 200;

// Palette colours of the test pictures, 8 bits each as stored in the file.
constexpr std::array<uint8_t, 3> kColour0 = {8, 200, 44};
constexpr std::array<uint8_t, 3> kColour1 = {255, 128, 3};
constexpr std::array<uint8_t, 3> kColour2 = {64, 4, 252};

// A checkerboard of colours 1 and 2, every pixel written as a literal byte.
std::vector<uint8_t> checker_picture(uint16_t width, uint16_t height) {
    std::vector<uint8_t> p(128, 0);
    p[12] = uint8_t(width);
    p[13] = uint8_t(width >> 8);
    p[14] = uint8_t(height);
    p[15] = uint8_t(height >> 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.push_back(uint8_t(1 + (x + y) % 2));
        }
    }
    p.insert(p.end(), {0xC5, 0x00, 0x0C});
    std::vector<uint8_t> palette(768, 0);
    for (int i = 0; i < 3; ++i) {
        palette[size_t(i)] = kColour0[size_t(i)];
        palette[size_t(3 + i)] = kColour1[size_t(i)];
        palette[size_t(6 + i)] = kColour2[size_t(i)];
    }
    p.insert(p.end(), palette.begin(), palette.end());
    return p;
}

const uint8_t* shown_picture = nullptr;
uint8_t picture_buffer_host[65536];

void present_and_quit() {
    RegisterBlock mode;
    mode.eax = 0x0013;
    platform_interrupt(0x10, mode);
    pcx_decode(shown_picture, picture_buffer_host);
    present_picture(picture_buffer_host);
    RegisterBlock quit;
    quit.eax = 0x4C00;
    platform_interrupt(0x21, quit);
}

// The DAC keeps six bits: the screen's 8-bit colour carries them on top.
std::array<uint8_t, 3> six_bits(const uint8_t* rgb) {
    return {uint8_t(rgb[0] >> 2), uint8_t(rgb[1] >> 2), uint8_t(rgb[2] >> 2)};
}

std::array<uint8_t, 3> loaded(const std::array<uint8_t, 3>& file_colour) {
    return {uint8_t(file_colour[0] >> 2), uint8_t(file_colour[1] >> 2), uint8_t(file_colour[2] >> 2)};
}

struct SizeCase {
    int width, height, left, right, above, below;
};

// The show's 19 pictures in showing order, and the margins that centring leaves.
const std::vector<SizeCase> kShowSizes = {
    {320, 200, 0, 0, 0, 0},     {74, 175, 123, 123, 12, 13},  {55, 175, 132, 133, 12, 13},
    {175, 165, 72, 73, 17, 18}, {150, 109, 85, 85, 45, 46},   {320, 200, 0, 0, 0, 0},
    {105, 200, 107, 108, 0, 0}, {61, 150, 129, 130, 25, 25},  {118, 175, 101, 101, 12, 13},
    {71, 175, 124, 125, 12, 13}, {98, 175, 111, 111, 12, 13}, {91, 175, 114, 115, 12, 13},
    {125, 125, 97, 98, 37, 38}, {125, 132, 97, 98, 34, 34},   {125, 74, 97, 98, 63, 63},
    {150, 127, 85, 85, 36, 37}, {125, 90, 97, 98, 55, 55},    {122, 200, 99, 99, 0, 0},
    {320, 200, 0, 0, 0, 0},
};

TEST(PresentPicture, CentresEverySizeAndLoadsThePalette) {
    const std::vector<SizeCase>& cases = kShowSizes;
    std::vector<uint8_t> screen(size_t(kScreenW) * kScreenH * 3);
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        ASSERT_EQ(c.left + c.width + c.right, kScreenW);
        ASSERT_EQ(c.above + c.height + c.below, kScreenH);
        const std::vector<uint8_t> picture = checker_picture(uint16_t(c.width), uint16_t(c.height));
        shown_picture = picture.data();
        auto machine = pc::pc_create(pc::Config{});
        ASSERT_EQ(pc::pc_run(*machine, present_and_quit).exit_code, 0);
        pc::pc_screen_rgb(*machine, screen.data());
        int wrong = 0;
        for (int y = 0; y < kScreenH; ++y) {
            for (int x = 0; x < kScreenW; ++x) {
                const bool inside = x >= c.left && x < c.left + c.width && y >= c.above && y < c.above + c.height;
                const int px = x - c.left, py = y - c.above;
                const std::array<uint8_t, 3> expected =
                    !inside ? loaded(kColour0) : (px + py) % 2 == 0 ? loaded(kColour1) : loaded(kColour2);
                if (six_bits(&screen[(size_t(y) * kScreenW + size_t(x)) * 3]) != expected && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " in the margin");
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        // Palette bytes 255, 128, 3 load as 63, 32, 0: the top-left pixel has colour 1.
        EXPECT_EQ(six_bits(&screen[(size_t(c.above) * kScreenW + size_t(c.left)) * 3]),
                  (std::array<uint8_t, 3>{63, 32, 0}));
    }
}

// Wider than 320 or taller than 200: the margins would wrap in 16 bits and
// the copy run past the video memory. The palette loads, the screen stays.
TEST(PresentPicture, PictureLargerThanTheScreenIsNotCopied) {
    std::vector<uint8_t> screen(size_t(kScreenW) * kScreenH * 3);
    for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{330, 10}, {10, 210}, {321, 1}}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        const std::vector<uint8_t> picture = checker_picture(width, height);
        shown_picture = picture.data();
        auto machine = pc::pc_create(pc::Config{});
        ASSERT_EQ(pc::pc_run(*machine, present_and_quit).exit_code, 0);
        pc::pc_screen_rgb(*machine, screen.data());
        int touched = 0;
        for (size_t i = 0; i < screen.size(); i += 3) {
            if (six_bits(&screen[i]) != loaded(kColour0)) ++touched;
        }
        EXPECT_EQ(touched, 0);
    }
}

TEST(ShowPictures, DecodeToTheirSizesWithThePaletteAtTheirEnd) {
    ASSERT_EQ(kShowSizes.size(), size_t(kPictureCount));
    for (int k = 0; k < kPictureCount; ++k) {
        SCOPED_TRACE(k);
        pcx_decode(PictureTable[k], picture_buffer_host);
        EXPECT_EQ(picture_width, kShowSizes[size_t(k)].width);
        EXPECT_EQ(picture_height, kShowSizes[size_t(k)].height);
        // Three bytes between the last pixel and the palette, which closes the file.
        EXPECT_EQ(rle_end + 4 + 768, PictureTable[k] + picture_sizes[k]);
    }
}

pc::Pc* running = nullptr;
pc::Clock call_clock = 0;
pc::Clock return_clock = 0;
bool retrace_at_return = true;
bool call_inside_retrace = false;

constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;

void time_retrace_wait_and_quit() {
    // Line the call up with a retrace edge first: its start or its end.
    while ((platform_in8(kInputStatus) & kRetraceBit) == 0) {
    }
    if (!call_inside_retrace) {
        while ((platform_in8(kInputStatus) & kRetraceBit) != 0) {
        }
    }
    call_clock = pc::pc_clock(*running);
    wait_vertical_retrace();
    return_clock = pc::pc_clock(*running);
    retrace_at_return = (platform_in8(kInputStatus) & kRetraceBit) != 0;
    RegisterBlock quit;
    quit.eax = 0x4C00;
    platform_interrupt(0x21, quit);
}

TEST(WaitVerticalRetrace, ReturnsAtTheEndOfTheRetraceUnderWay) {
    // 800 dots by 449 lines at 25.175 MHz; the retrace is two lines long.
    const double clocks_per_frame = 800.0 * 449 / 25175000.0 * 315000000.0 / 264.0;
    const double clocks_per_retrace = 2 * 800.0 / 25175000.0 * 315000000.0 / 264.0;
    struct Case {
        bool inside;
        double least, most;
    };
    for (const Case& c : {Case{true, 0, clocks_per_retrace + 16},
                          Case{false, clocks_per_frame - clocks_per_retrace - 16, clocks_per_frame + 16}}) {
        SCOPED_TRACE(c.inside ? "called during a retrace" : "called just after one");
        call_inside_retrace = c.inside;
        auto machine = pc::pc_create(pc::Config{});
        running = machine.get();
        ASSERT_EQ(pc::pc_run(*machine, time_retrace_wait_and_quit).exit_code, 0);
        const double waited = double(return_clock - call_clock);
        EXPECT_GE(waited, c.least);
        EXPECT_LE(waited, c.most);
        EXPECT_FALSE(retrace_at_return);
    }
}

}  // namespace
