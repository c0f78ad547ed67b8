// The run-length decoder: run codes, runs across rows and past the end,
// the 0xC0 count, and where the palette is found afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "slideshow/pcx.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;  // the buffer's fill before a decode

// A picture in the layout the show carries: header, pixel data, the
// never-decoded run 0xC5 0x00, the marker 12, then 768 palette bytes.
std::vector<uint8_t> make_picture(uint16_t width, uint16_t height, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> p(128, 0);
    p[0] = 0x0A;
    p[1] = 5;
    p[2] = 1;
    p[3] = 8;
    // Window fields that disagree with the size: the decoder must not read them.
    p[8] = 7;
    p[10] = 9;
    p[12] = uint8_t(width);
    p[13] = uint8_t(width >> 8);
    p[14] = uint8_t(height);
    p[15] = uint8_t(height >> 8);
    p[65] = 1;
    p.insert(p.end(), data.begin(), data.end());
    p.insert(p.end(), {0xC5, 0x00, 0x0C});
    for (int i = 0; i < 768; ++i) {
        p.push_back(uint8_t(i * 7));
    }
    return p;
}

struct DecodeCase {
    const char* name;
    uint16_t width;
    uint16_t height;
    std::vector<uint8_t> data;
    std::vector<uint8_t> pixels;
    size_t rle_end_in_data;  // index into data of the last byte consumed
};

std::vector<uint8_t> repeated(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

class PcxDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PcxDecode, WritesThePixelsAndStopsAtTheLastOne) {
    const DecodeCase& c = GetParam();
    const std::vector<uint8_t> picture = make_picture(c.width, c.height, c.data);
    std::vector<uint8_t> buffer(65536 + 16, kUntouched);
    pcx_decode(picture.data(), buffer.data());

    EXPECT_EQ(picture_width, c.width);
    EXPECT_EQ(picture_height, c.height);
    ASSERT_EQ(c.pixels.size(), size_t(c.width) * c.height);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + long(c.pixels.size())), c.pixels);
    EXPECT_EQ(buffer[c.pixels.size()], kUntouched) << "nothing written past the last pixel";
    EXPECT_EQ(rle_end, picture.data() + 128 + c.rle_end_in_data);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PcxDecode,
    ::testing::Values(
        DecodeCase{"codes", 5, 1, {0xC1, 0xC5, 0xC3, 0x07, 0x2A}, {0xC5, 7, 7, 7, 0x2A}, 4},
        DecodeCase{"single_byte_last", 2, 1, {0xBF, 0x00}, {0xBF, 0x00}, 1},
        DecodeCase{"run_across_rows", 3, 2, {0xC4, 9, 0xC2, 8}, {9, 9, 9, 9, 8, 8}, 3},
        DecodeCase{"run_past_the_end", 2, 2, {0x05, 0xC9, 0x11, 0x77}, {5, 0x11, 0x11, 0x11}, 2},
        DecodeCase{"count_zero_fills_all", 320, 200, {0xC0, 0x33}, repeated(64000, 0x33), 1},
        DecodeCase{"full_count_runs", 64, 2, {0xFF, 1, 0xFF, 2, 0xC2, 3}, [] {
                       std::vector<uint8_t> v = repeated(63, 1);
                       const std::vector<uint8_t> twos = repeated(63, 2);
                       v.insert(v.end(), twos.begin(), twos.end());
                       v.insert(v.end(), {3, 3});
                       return v;
                   }(), 5}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// 0xFFFF x 0xFFFF is 0xFFFE0001: one pixel in 16 bits, and far past what a
// signed int product may hold.
TEST(PcxDecodeSize, PixelCountIsTheProductModulo65536) {
    const std::vector<uint8_t> picture = make_picture(0xFFFF, 0xFFFF, {0x2A, 0x2B});
    std::vector<uint8_t> buffer(16, kUntouched);
    pcx_decode(picture.data(), buffer.data());
    EXPECT_EQ(buffer[0], 0x2A);
    EXPECT_EQ(buffer[1], kUntouched) << "one pixel only";
    EXPECT_EQ(rle_end, picture.data() + 128);
}

// A count of 0 (a width of 0, or 256 x 256) fills the whole 65536-byte
// buffer and goes no further.
TEST(PcxDecodeSize, ZeroPixelCountStopsAtTheBuffersEnd) {
    for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{0, 7}, {256, 256}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const std::vector<uint8_t> picture = make_picture(width, height, {0xC0, 0x33});
        std::vector<uint8_t> buffer(65536 + 16, kUntouched);
        pcx_decode(picture.data(), buffer.data());
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 65536), repeated(65536, 0x33));
        EXPECT_EQ(buffer[65536], kUntouched) << "nothing written past the buffer";
        EXPECT_EQ(rle_end, picture.data() + 129);
    }
}

}  // namespace
