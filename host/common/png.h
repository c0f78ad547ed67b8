// PNG output of RGB and RGBA images (libpng).
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Writes width x height 8-bit RGB pixels, rows top to bottom. On failure
// returns false with a message in error.
bool png_write_rgb(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);
// The same with an alpha byte after each pixel's RGB.
bool png_write_rgba(const std::string& path, const uint8_t* rgba, int width, int height, std::string& error);

}  // namespace host
