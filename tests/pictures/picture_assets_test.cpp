// Every committed picture has the exact layout and its size in the show.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/pictures/pcx_reader.h"

namespace {

struct AssetCase {
  int index, width, height;
};

// The sizes in showing order, as the program centres them.
const AssetCase kAssets[] = {
    {0, 320, 200}, {1, 74, 175},  {2, 55, 175},  {3, 175, 165}, {4, 150, 109},
    {5, 320, 200}, {6, 105, 200}, {7, 61, 150},  {8, 118, 175}, {9, 71, 175},
    {10, 98, 175}, {11, 91, 175}, {12, 125, 125}, {13, 125, 132}, {14, 125, 74},
    {15, 150, 127}, {16, 125, 90}, {17, 122, 200}, {18, 320, 200},
};

std::vector<uint8_t> read_asset(int index) {
  char name[64];
  std::snprintf(name, sizeof name, "/assets/pictures/picture%02d.pcx", index);
  std::ifstream in(std::string(SOURCE_DIR) + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PicturesAssets, EachFileHasExactLayoutAndSize) {
  for (const AssetCase& c : kAssets) {
    SCOPED_TRACE("picture " + std::to_string(c.index));
    const std::vector<uint8_t> file = read_asset(c.index);
    ASSERT_FALSE(file.empty());
    const pictures_test::PcxParse parsed = pictures_test::pcx_parse(file);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.width, c.width);
    EXPECT_EQ(parsed.height, c.height);
    EXPECT_EQ(parsed.pixels.size(), static_cast<size_t>(c.width) * c.height);
    // The palette is the last 768 bytes, exactly 4 behind the last pixel byte.
    EXPECT_EQ(parsed.pixel_data_end + 3, file.size() - 768);
  }
}

// The screen around a picture shows entry 0, so it must be black; and each
// entry must survive the DAC's 6 bits unchanged, so the preview is the show.
TEST(PicturesAssets, PalettesSuitTheScreen) {
  for (const AssetCase& c : kAssets) {
    SCOPED_TRACE("picture " + std::to_string(c.index));
    const pictures_test::PcxParse parsed = pictures_test::pcx_parse(read_asset(c.index));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.palette[0], 0);
    EXPECT_EQ(parsed.palette[1], 0);
    EXPECT_EQ(parsed.palette[2], 0);
    for (size_t i = 0; i < parsed.palette.size(); ++i) {
      const int b = parsed.palette[i], level = b >> 2;
      EXPECT_EQ(b, (level << 2) | (level >> 4)) << "palette byte " << i;
    }
  }
}

}  // namespace
