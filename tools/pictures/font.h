// Our own 5x7 bitmap font for the title and end texts.
#pragma once

#include <string_view>

#include "tools/pictures/image.h"

namespace pictures {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one column of space between letters

// True where glyph `c` has ink at (col, row); unknown characters are blank.
bool font_ink(char c, int col, int row);

// Width in pixels of `text` drawn at `scale` pixels per font dot.
int font_text_width(std::string_view text, int scale);

// Draws `text` with its top-left corner at (x, y), each dot a scale x scale
// square, with a one-pixel dark outline and a drop shadow so it reads on any
// background. Letters are lit from top to bottom between `top` and `bottom`.
void font_draw(RgbImage& image, int x, int y, int scale, std::string_view text, Vec3 top,
               Vec3 bottom, Vec3 outline);

}  // namespace pictures
