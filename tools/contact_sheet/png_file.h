// RGB pictures to PNG files through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sheet {

bool write_png_rgb(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace sheet
