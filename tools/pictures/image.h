// True-colour picture in display space (0..1 per channel), row after row.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pictures/vec3.h"

namespace pictures {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Vec3> pixels;  // width * height, top row first

  Vec3& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Vec3& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline RgbImage image_make(int width, int height) {
  return RgbImage{width, height, std::vector<Vec3>(static_cast<size_t>(width) * height)};
}

}  // namespace pictures
