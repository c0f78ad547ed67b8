// The show's nineteen pictures: one day on the island, from the dawn title
// to the night at the end.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/pictures/quantise.h"
#include "tools/pictures/world.h"

namespace pictures {

constexpr int kPictureCount = 19;

struct PictureSize {
  int width, height;
};

// Sizes in showing order; the program centres each on the 320x200 screen.
constexpr std::array<PictureSize, kPictureCount> kPictureSizes = {{
    {320, 200}, {74, 175}, {55, 175}, {175, 165}, {150, 109}, {320, 200}, {105, 200},
    {61, 150}, {118, 175}, {71, 175}, {98, 175}, {91, 175}, {125, 125}, {125, 132},
    {125, 74}, {150, 127}, {125, 90}, {122, 200}, {320, 200},
}};

struct PictureText {
  int y;       // top row; the text is centred across the picture
  int scale;   // pixels per font dot
  std::string text;
  Vec3 top, bottom, outline;  // display colours
};

struct PictureDef {
  Scene scene;
  std::vector<PictureText> texts;
  double dither = 0.85;
};

PictureDef picture_define(int index);
// Scene builders by time of day.
PictureDef picture_morning(int index);
PictureDef picture_afternoon(int index);
PictureDef picture_evening(int index);

// Renders, letters and reduces picture `index` to 256 colours.
IndexedImage picture_make(int index);

}  // namespace pictures
