// Palette reduction: DAC levels, clean flat areas, and dithering that keeps
// the local average of the picture.
#include "tools/pictures/quantise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pictures::IndexedImage;
using pictures::quantise_dac_byte;
using pictures::quantise_image;
using pictures::RgbImage;
using pictures::Vec3;

Vec3 shown(const IndexedImage& q, size_t pixel) {
  const size_t k = q.pixels[pixel] * size_t{3};
  // What the DAC shows: six bits, scaled back to 0..1.
  return {(q.palette[k] >> 2) / 63.0, (q.palette[k + 1] >> 2) / 63.0, (q.palette[k + 2] >> 2) / 63.0};
}

TEST(PicturesQuantise, PaletteBytesLandOnDacLevels) {
  struct Case {
    int source_byte, dac_level;
  };
  // 8-bit values and the 6-bit level nearest to each (v * 63 / 255 rounded).
  const Case cases[] = {{255, 63}, {128, 32}, {3, 1}, {1, 0}, {0, 0}, {130, 32}, {66, 16}, {250, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source_byte);
    const int b = quantise_dac_byte(c.source_byte / 255.0);
    EXPECT_EQ(b >> 2, c.dac_level);
    EXPECT_EQ(b & 3, c.dac_level >> 4);  // low bits repeat the top, so 63 reads as 255
  }
}

TEST(PicturesQuantise, FlatAreasStayOneColour) {
  // Two flat halves and a black stripe: each must come out as a single
  // palette entry, with no dither noise.
  RgbImage image = pictures::image_make(40, 20);
  const Vec3 left{0.8, 0.3, 0.1}, right{0.2, 0.5, 0.9};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) image.at(x, y) = y < 2 ? Vec3{} : (x < 20 ? left : right);
  const IndexedImage q = quantise_image(image, {{0, 0, 0}}, 0.85);
  ASSERT_EQ(q.pixels.size(), size_t{800});
  EXPECT_EQ(q.palette[0] | q.palette[1] | q.palette[2], 0);  // entry 0 is the fixed black
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      const size_t i = static_cast<size_t>(y) * 40 + x;
      const Vec3 want = y < 2 ? Vec3{} : (x < 20 ? left : right);
      const Vec3 got = shown(q, i);
      EXPECT_NEAR(got.x, want.x, 0.5 / 63) << x << "," << y;
      EXPECT_NEAR(got.y, want.y, 0.5 / 63) << x << "," << y;
      EXPECT_NEAR(got.z, want.z, 0.5 / 63) << x << "," << y;
    }
}

// A grey ramp against a palette of four greys three DAC levels apart (the
// other entries black): without error diffusion it falls into four flat
// bands, up to 1.5 levels off; with it every 8x8 block keeps the ramp's
// average to a fraction of a level.
TEST(PicturesQuantise, DitherKeepsBlockAverages) {
  const int w = 144, h = 32;
  const double low = 25 / 63.0, high = 34 / 63.0;
  std::vector<Vec3> palette(256, Vec3{});
  for (int k = 0; k < 4; ++k) palette[static_cast<size_t>(k + 1)] = Vec3{1, 1, 1} * ((25 + 3 * k) / 63.0);
  RgbImage image = pictures::image_make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.at(x, y) = Vec3{1, 1, 1} * (low + (high - low) * (x + 0.5) / w);
  const IndexedImage q = quantise_image(image, palette, 0.85);
  double worst_levels = 0;
  for (int by = 0; by < h; by += 8)
    for (int bx = 0; bx < w; bx += 8) {
      double src = 0, got = 0;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          src += image.at(x, y).y;
          got += shown(q, static_cast<size_t>(y) * w + x).y;
        }
      worst_levels = std::max(worst_levels, std::fabs(src - got) / 64 * 63);
    }
  EXPECT_LT(worst_levels, 0.5);
}

}  // namespace
