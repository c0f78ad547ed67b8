// A strict reader of the pictures' PCX layout for the tests: every field the
// show's pictures must carry is checked, and the pixel stream is decoded the
// way the program decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictures_test {

struct PcxParse {
  std::string error;  // empty when the file has the exact layout
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  size_t pixel_data_end = 0;  // offset just past the byte that completed the last pixel
  std::vector<uint8_t> palette;
};

inline unsigned pcx_u16(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<unsigned>(f[at] | (f[at + 1] << 8));
}

inline PcxParse pcx_parse(const std::vector<uint8_t>& f) {
  PcxParse r;
  if (f.size() < 128 + 3 + 768) return {"shorter than header, trailer and palette", 0, 0, {}, 0, {}};
  const auto fail = [&](const std::string& why) {
    r.error = why;
    return r;
  };
  if (f[0] != 0x0A || f[1] != 5 || f[2] != 1 || f[3] != 8) return fail("manufacturer/version/encoding/bpp");
  r.width = static_cast<int>(pcx_u16(f, 12));
  r.height = static_cast<int>(pcx_u16(f, 14));
  if (pcx_u16(f, 4) != 0 || pcx_u16(f, 6) != 0) return fail("window origin not 0,0");
  if (static_cast<int>(pcx_u16(f, 8)) != r.width - 1 || static_cast<int>(pcx_u16(f, 10)) != r.height - 1)
    return fail("window does not match the resolution fields");
  if (f[64] != 0 || f[65] != 1) return fail("reserved or planes");
  if (static_cast<int>(pcx_u16(f, 66)) != r.width) return fail("bytes per line is not the width");
  if (pcx_u16(f, 68) != 0 || pcx_u16(f, 70) != 0 || pcx_u16(f, 72) != 0) return fail("palette type or screen size");
  for (size_t i = 74; i < 128; ++i)
    if (f[i] != 0) return fail("filler not zero");
  const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  size_t at = 128;
  while (r.pixels.size() < n) {
    if (at >= f.size()) return fail("pixel data runs off the end");
    size_t count = 1;
    if (f[at] >= 0xC0) {
      count = f[at] & 0x3F;
      if (count == 0) return fail("run code with count 0");
      ++at;
      if (at >= f.size()) return fail("run code without value");
    }
    if (r.pixels.size() + count > n) return fail("a run goes past the last pixel");
    r.pixels.insert(r.pixels.end(), count, f[at]);
    ++at;
  }
  r.pixel_data_end = at;
  if (f.size() != at + 3 + 768) return fail("palette is not 3 bytes behind the pixel data");
  if (f[at] != 0xC5 || f[at + 1] != 0x00 || f[at + 2] != 0x0C) return fail("trailer is not C5 00 0C");
  r.palette.assign(f.begin() + static_cast<long>(at + 3), f.end());
  return r;
}

}  // namespace pictures_test
