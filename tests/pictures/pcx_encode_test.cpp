// The PCX encoder against hand-worked byte streams.
#include "tools/pictures/pcx_encode.h"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/pictures/pcx_reader.h"

namespace {

using pictures::Palette;
using pictures::pcx_encode;

// The pixels are listed row by row, width x height of them. The expected stream holds the coded
// pixels alone, without the header, trailer or palette around them.
struct StreamCase {
  const char* name;
  uint16_t width, height;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> expected_stream;  // worked out by hand from the coding rule
};

// The step 7 is odd, so any 256 bytes in a row hold 256 different values (3, 10, 17, ...). A
// palette written one byte off, or with two channels swapped, can't compare equal.
Palette ramp_palette() {
  Palette p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  return p;
}

TEST(PicturesPcxEncode, PixelStreamsAreCodedByHand) {
  // A code byte is 0xC0 plus a count of 1 to 63, followed by the value. A single value below 0xC0
  // stands bare, while one from 0xC0 up would read as a code and so needs a count of 1. A run of
  // 70 is 0xC0 + 63 = 0xFF, then 0xC0 + 7 = 0xC7, each followed by the value.
  const std::vector<StreamCase> cases = {
      {"lone low value is bare", 1, 1, {0x2A}, {0x2A}},
      {"lone 0xBF is still bare", 1, 1, {0xBF}, {0xBF}},
      {"lone 0xC0 needs a count-1 run", 1, 1, {0xC0}, {0xC1, 0xC0}},
      {"lone 0xC5", 1, 1, {0xC5}, {0xC1, 0xC5}},
      {"two of 0xFF", 2, 1, {0xFF, 0xFF}, {0xC2, 0xFF}},
      {"three sevens", 3, 1, {7, 7, 7}, {0xC3, 7}},
      {"run of 63 is one code", 63, 1, std::vector<uint8_t>(63, 9), {0xFF, 9}},
      {"run of 64 splits 63 + 1", 64, 1, std::vector<uint8_t>(64, 9), {0xFF, 9, 9}},
      {"run of 70 splits 63 + 7", 70, 1, std::vector<uint8_t>(70, 0xD0), {0xFF, 0xD0, 0xC7, 0xD0}},
      {"run of 126 is two full codes", 126, 1, std::vector<uint8_t>(126, 1), {0xFF, 1, 0xFF, 1}},
      {"run crosses the row end", 3, 2, {5, 5, 5, 5, 5, 5}, {0xC6, 5}},
      {"mixed rows", 3, 2, {1, 1, 2, 2, 2, 0xC0}, {0xC2, 1, 0xC3, 2, 0xC1, 0xC0}},
      {"alternating values", 4, 1, {3, 4, 3, 4}, {3, 4, 3, 4}},
  };
  const Palette palette = ramp_palette();
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = pcx_encode(c.width, c.height, c.pixels, palette);
    // This must stop the test on a mismatch, since the iterators and offsets below rely on the
    // size. The run of 70 has 4 stream bytes: 128 + 4 + 3 + 768 = 903.
    ASSERT_EQ(file.size(), 128 + c.expected_stream.size() + 3 + 768);
    const std::vector<uint8_t> stream(file.begin() + 128, file.begin() + 128 + static_cast<long>(c.expected_stream.size()));
    EXPECT_EQ(stream, c.expected_stream);
    // Read as pixel codes, C5 00 would be a run of five zeros, so a decoder has to stop by its
    // pixel count and not by looking for the trailer.
    const size_t tail = 128 + c.expected_stream.size();
    EXPECT_EQ(file[tail], 0xC5);
    EXPECT_EQ(file[tail + 1], 0x00);
    EXPECT_EQ(file[tail + 2], 0x0C);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), file.begin() + static_cast<long>(tail + 3)));
  }
}

TEST(PicturesPcxEncode, HeaderCarriesSizeInWindowResolutionAndLineFields) {
  struct SizeCase {
    uint16_t width, height;
    std::vector<uint8_t> expected_8_to_15;  // window right, bottom; resolution x, y
  };
  // Words are stored low byte first, and the window's edges are inclusive: width 320 gives right
  // edge 319 = 0x013F, stored as 3F 01, beside the resolution 0x0140, stored as 40 01.
  const std::vector<SizeCase> cases = {
      {175, 165, {174, 0, 164, 0, 175, 0, 165, 0}},
      {320, 200, {0x3F, 0x01, 199, 0, 0x40, 0x01, 200, 0}},
      {1, 1, {0, 0, 0, 0, 1, 0, 1, 0}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<uint8_t> file =
        pcx_encode(c.width, c.height, std::vector<uint8_t>(size_t{c.width} * c.height, 0x11), ramp_palette());
    const std::vector<uint8_t> head(file.begin(), file.begin() + 8);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x0A, 5, 1, 8, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 8, file.begin() + 16), c.expected_8_to_15);
    // One plane, and a line length equal to the width even when that is odd: 175 stays 175 and
    // isn't padded to 176.
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66], c.width & 0xFF);
    EXPECT_EQ(file[67], c.width >> 8);
    for (size_t i = 16; i < 128; ++i)
      if (i < 65 || i > 67) {
        EXPECT_EQ(file[i], 0) << "offset " << i;
      }
  }
}

// Varied data with long runs, high values and runs over row ends comes back
// exactly through a decoder written from the coding rule alone.
TEST(PicturesPcxEncode, RoundTripsThroughIndependentDecoder) {
  // The fixed seed and the wrapping 32-bit arithmetic give the same picture on every run.
  const uint16_t w = 37, h = 11;
  std::vector<uint8_t> pixels(size_t{w} * h);
  uint32_t x = 12345;
  for (size_t i = 0; i < pixels.size(); ++i) {
    x = x * 1103515245u + 12345u;
    const bool hold = i > 0 && ((x >> 16) & 3) != 0;  // three in four pixels repeat the last
    pixels[i] = hold ? pixels[i - 1] : static_cast<uint8_t>(x >> 24);
  }
  // Pixels 30 to 139 reach from row 0 into row 3. The run is longer than 63, so it has to be
  // split, and 0xEE lies above 0xBF, so no part of it may stand bare.
  std::fill(pixels.begin() + 30, pixels.begin() + 140, 0xEE);  // a run of 110 across rows
  const pictures_test::PcxParse parsed = pictures_test::pcx_parse(pcx_encode(w, h, pixels, ramp_palette()));
  // After an error the reader returns early with later fields unfilled, so the comparisons below
  // would only add noise.
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.width, w);
  EXPECT_EQ(parsed.height, h);
  EXPECT_EQ(parsed.pixels, pixels);
  const Palette p = ramp_palette();
  EXPECT_EQ(parsed.palette, std::vector<uint8_t>(p.begin(), p.end()));
}

}  // namespace
