// Reduction of a true-colour picture to 256 colours as the VGA DAC shows
// them: median cut seeds, k-means refinement in Oklab, Floyd-Steinberg
// dithering against the 6-bit palette.
#pragma once

#include <vector>

#include "tools/pictures/image.h"
#include "tools/pictures/pcx_encode.h"

namespace pictures {

constexpr int kPaletteColours = 256;
constexpr int kDacLevels = 63;  // the DAC keeps six bits per channel

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  Palette palette{};
};

// Byte whose top six bits are the DAC level nearest to v (0..1), with the
// low bits copied from the top so the byte also reads right at 8 bits.
uint8_t quantise_dac_byte(double v);

// fixed: colours that must be in the palette (entry 0 first: the screen
// border shows entry 0); beyond 256 they are dropped. The rest are chosen
// from the picture.
IndexedImage quantise_image(const RgbImage& image, const std::vector<Vec3>& fixed,
                            double dither_strength);

}  // namespace pictures
