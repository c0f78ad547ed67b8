// The PC's 320 x 200 RGB screen blown up to an output size by nearest
// neighbour, letterboxed at 4:3 as the window is, written straight into an
// encoder's pixel layout: every VGA pixel stays a sharp block.
#pragma once

#include <cstdint>
#include <vector>

#include "host/front/picture_rect.h"

namespace front {

enum class PixelLayout {
    yuv420p,  // planar Y, U, V (U and V at half size), BT.601 limited range
    bgr24,    // packed B, G, R
    bgr0,     // packed B, G, R, unused
    gbrp,     // planar G, B, R at full size
};

struct ScreenScaler {
    int width = 0, height = 0;      // the output
    PixelLayout layout = PixelLayout::yuv420p;
    PictureRect rect;               // where the picture lands
    std::vector<int> source_x;      // per output column inside rect: screen column
    std::vector<int> source_y;      // per output row inside rect: screen row
    std::vector<uint8_t> y, u, v;   // the screen's planes, 320 x 200 each: Y, U, V or G, B, R (planar only)
};

ScreenScaler scaler_create(int width, int height, PixelLayout layout);

// Writes the whole output (bars included) into the planes; packed layouts
// use plane 0 only.
void scaler_run(ScreenScaler& scaler, const uint8_t* rgb, uint8_t* const planes[3], const int strides[3]);

}  // namespace front
