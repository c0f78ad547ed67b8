// PCX writer for 8-bit single-plane pictures, run-length encoded as one
// stream across rows, with the 256-colour palette behind the pixel data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictures {

constexpr size_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxManufacturer = 0x0A;
constexpr uint8_t kPcxVersion = 5;
constexpr uint8_t kPcxEncodingRle = 1;
constexpr uint8_t kPcxBitsPerPixel = 8;
constexpr uint8_t kPcxRunFlag = 0xC0;      // top two bits set: a run code
constexpr uint8_t kPcxMaxRun = 63;         // six count bits; 0 would mean 65536 to our decoder
constexpr uint8_t kPcxTrailerRun = 0xC5;   // run code written behind the pixels, never decoded
constexpr uint8_t kPcxTrailerValue = 0x00;
constexpr uint8_t kPcxPaletteMarker = 0x0C;
constexpr size_t kPcxPaletteBytes = 768;

using Palette = std::array<uint8_t, kPcxPaletteBytes>;

inline void pcx_put16(std::vector<uint8_t>& out, size_t offset, uint16_t value) {
  out[offset] = static_cast<uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void pcx_write_header(std::vector<uint8_t>& out, uint16_t width, uint16_t height) {
  out.assign(kPcxHeaderBytes, 0);
  out[0] = kPcxManufacturer;
  out[1] = kPcxVersion;
  out[2] = kPcxEncodingRle;
  out[3] = kPcxBitsPerPixel;
  pcx_put16(out, 8, static_cast<uint16_t>(width - 1));   // window right
  pcx_put16(out, 10, static_cast<uint16_t>(height - 1)); // window bottom
  pcx_put16(out, 12, width);   // resolution fields carry the real size
  pcx_put16(out, 14, height);
  out[65] = 1;                 // planes
  pcx_put16(out, 66, width);   // bytes per line: rows are not padded
}

// Runs ignore row boundaries; a lone value below 0xC0 is stored bare.
inline void pcx_encode_pixels(std::vector<uint8_t>& out, const uint8_t* pixels, size_t count) {
  size_t i = 0;
  while (i < count) {
    const uint8_t value = pixels[i];
    size_t run = 1;
    while (i + run < count && run < kPcxMaxRun && pixels[i + run] == value) ++run;
    if (run == 1 && value < kPcxRunFlag) {
      out.push_back(value);
    } else {
      out.push_back(static_cast<uint8_t>(kPcxRunFlag | run));
      out.push_back(value);
    }
    i += run;
  }
}

// pixels: width * height palette indices, row after row.
inline std::vector<uint8_t> pcx_encode(uint16_t width, uint16_t height,
                                       const std::vector<uint8_t>& pixels, const Palette& palette) {
  std::vector<uint8_t> out;
  pcx_write_header(out, width, height);
  pcx_encode_pixels(out, pixels.data(), static_cast<size_t>(width) * height);
  out.push_back(kPcxTrailerRun);
  out.push_back(kPcxTrailerValue);
  out.push_back(kPcxPaletteMarker);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

}  // namespace pictures
