// 8-bit RGB, no interlace, default compression.
#include "tools/contact_sheet/png_file.h"

#include <png.h>

#include <cstdio>

namespace sheet {

// Hands the pixels to libpng's simplified writer, which creates and closes the file itself; rgb
// must hold height rows of width * 3 bytes without padding, top row first.
bool write_png_rgb(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace sheet
