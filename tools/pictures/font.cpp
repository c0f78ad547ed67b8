// Glyph bitmaps and text drawing.
#include "tools/pictures/font.h"

#include <array>
#include <cstdint>

namespace pictures {

namespace {

// Stores letters as rows of '#' and blanks and paints text with them into a picture. The drawing
// loop walks over the pixels of the text box plus a margin and asks, for each, whether ink lies
// there or nearby. That question is answered backwards, from pixel to dot to character to table
// entry, so nothing is rasterised beforehand. The table has capitals, digits and a few punctuation
// marks; other characters, such as lower case and the space, come out blank but still take up
// their width.
struct Glyph {
  char c;
  std::array<const char*, kGlyphHeight> rows;
};

// clang-format off
constexpr Glyph kGlyphs[] = {
  {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
  {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
  {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
  {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
  {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
  {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
  {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
  {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
  {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
  {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
  {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
  {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
  {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
  {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
  {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
  {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
  {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
  {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
  {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
  {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
  {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
  {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
  {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
  {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
  {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
  {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
  {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
  {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
  {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
  {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
  {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
  {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
  {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
  {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
  {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
  {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
  {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
  {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
  {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
  {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
  {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
  {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
};
// clang-format on

const Glyph* find_glyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Ink of the whole text at a pixel, in units of dots.
bool text_ink(std::string_view text, int scale, int px, int py) {
  // Integer division rounds toward zero, so without this test pixel -1 at scale 2 would land on
  // dot 0 and smear the letter to the left and upwards.
  if (px < 0 || py < 0) return false;
  const int dot_x = px / scale, dot_y = py / scale;
  // At scale 2, pixel 15 is dot 7, which is column 1 of the second character. Column 5 of each
  // cell is the gap between letters, which font_ink rejects as outside the glyph.
  const auto index = static_cast<size_t>(dot_x / kGlyphAdvance);
  if (index >= text.size()) return false;
  return font_ink(text[index], dot_x % kGlyphAdvance, dot_y);
}

}  // namespace

bool font_ink(char c, int col, int row) {
  // Callers rely on this check: text_ink passes the gap column and rows below the glyph without
  // testing them.
  if (col < 0 || col >= kGlyphWidth || row < 0 || row >= kGlyphHeight) return false;
  const Glyph* g = find_glyph(c);
  return g != nullptr && g->rows[static_cast<size_t>(row)][col] == '#';
}

int font_text_width(std::string_view text, int scale) {
  // The formula below would give a negative width for no characters.
  if (text.empty()) return 0;
  // The last letter has no gap after it: three characters at scale 2 are (3 * 6 - 1) * 2 = 34
  // pixels.
  return (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

void font_draw(RgbImage& image, int x, int y, int scale, std::string_view text, Vec3 top,
               Vec3 bottom, Vec3 outline) {
  const int w = font_text_width(text, scale), h = kGlyphHeight * scale;
  // The shadow offset grows with the scale: 1 at scale 1, 2 at scale 2, 3 at scale 4.
  const int shadow = scale > 1 ? scale / 2 + 1 : 1;
  // The margin leaves room for the outline on all sides and for the shadow at the right and
  // bottom.
  for (int py = -2; py < h + shadow + 2; ++py) {
    for (int px = -2; px < w + shadow + 2; ++px) {
      const int ix = x + px, iy = y + py;
      // Clipped pixel by pixel, so text may hang over the edge of the picture.
      if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) continue;
      Vec3& dst = image.at(ix, iy);
      if (text_ink(text, scale, px, py)) {
        // Runs from 0 at the top to just under 1: at scale 2 the lowest pixel row gets 13/14.
        const double t = static_cast<double>(py) / h;
        dst = mix(top, bottom, t);
        continue;
      }
      // Ink wins over outline, and outline over shadow. A blank pixel is outline when one of its
      // eight neighbours has ink; both loops stop at the first hit.
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = text_ink(text, scale, px + dx, py + dy);
      if (edge) {
        // The shadow falls to the lower right because the test looks for ink up and to the left.
        // It darkens what the picture already holds, so the background has to be painted before
        // the text.
        dst = outline;
      } else if (text_ink(text, scale, px - shadow, py - shadow)) {
        dst = dst * 0.35;  // soft drop shadow
      }
    }
  }
}

}  // namespace pictures
