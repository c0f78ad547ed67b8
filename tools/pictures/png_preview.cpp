// libpng output for looking at the pictures.
#include "tools/pictures/png_preview.h"

#include <png.h>

#include <cstdio>

namespace pictures {

namespace {

// A sheet cell is one screen plus the gap, so pictures sit 324 pixels apart across and 204 down.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kSheetColumns = 4;
constexpr int kSheetGap = 4;

// What the screen shows for a palette byte: the DAC drops the two low bits.
uint8_t shown(uint8_t palette_byte) {
  // Worked through: 255 gives level 63 and comes back as 255, while 131 gives level 32 and comes
  // back as 130, the same as 130 itself.
  const int level = palette_byte >> 2;
  return static_cast<uint8_t>((level << 2) | (level >> 4));
}

// Expects width * height * 3 bytes of RGB, rows from the top with no padding between them.
bool write_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a failure in the calls below by jumping back to this point, so this branch has
  // to release both structs and close the file before returning false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return true;
}

// stride counts pixels, not bytes; the factor 3 is applied here. There is no bounds check, so
// callers keep x, y and index in range.
void put(std::vector<uint8_t>& rgb, int stride, int x, int y, const IndexedImage& image, int index) {
  const size_t dst = (static_cast<size_t>(y) * stride + x) * 3;
  for (int c = 0; c < 3; ++c) rgb[dst + c] = shown(image.palette[static_cast<size_t>(index) * 3 + c]);
}

}  // namespace

bool png_write_preview(const std::string& path, const IndexedImage& image, int scale) {
  // Enlarging repeats source pixels by integer division: at scale 3, output columns 0 to 2 all
  // read source column 0. The scale must be at least 1.
  const int w = image.width * scale, h = image.height * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      put(rgb, w, x, y, image, image.pixels[static_cast<size_t>(y / scale) * image.width + x / scale]);
  return write_rgb(path, w, h, rgb);
}

bool png_write_sheet(const std::string& path, const std::vector<IndexedImage>& images) {
  // Rounds up so that a partly filled last row still gets space: 19 pictures need (19 + 3) / 4 = 5
  // rows.
  const int rows = (static_cast<int>(images.size()) + kSheetColumns - 1) / kSheetColumns;
  const int w = kSheetColumns * (kScreenWidth + kSheetGap), h = rows * (kScreenHeight + kSheetGap);
  // The gaps are never written afterwards and keep this mid grey, which sets the black screens
  // apart.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 128);
  for (size_t i = 0; i < images.size(); ++i) {
    const IndexedImage& image = images[i];
    const int ox = static_cast<int>(i % kSheetColumns) * (kScreenWidth + kSheetGap);
    const int oy = static_cast<int>(i / kSheetColumns) * (kScreenHeight + kSheetGap);
    // A 74x175 picture gets left 123 and top 12. A picture larger than the screen would get
    // negative offsets and be cropped around its middle.
    const int left = (kScreenWidth - image.width) / 2, top = (kScreenHeight - image.height) / 2;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const int px = x - left, py = y - top;
        const bool inside = px >= 0 && py >= 0 && px < image.width && py < image.height;
        // Outside the picture the screen holds index 0 of the picture's palette.
        const int index = inside ? image.pixels[static_cast<size_t>(py) * image.width + px] : 0;
        put(rgb, w, ox + x, oy + y, image, index);
      }
    }
  }
  return write_rgb(path, w, h, rgb);
}

}  // namespace pictures
