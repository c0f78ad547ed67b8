// 256-colour PCX pictures (version 5, one 8-bit plane, run-length coded)
// decoded into the picture buffer and put centred on the mode 13h screen.
#include "slideshow/pcx.h"

#include <cstring>

#include "platform/platform.h"
#include "slideshow/pcx_expand.h"

uint16_t picture_width = 0;
uint16_t picture_height = 0;
const uint8_t* rle_end = nullptr;

namespace {

constexpr uint32_t kPaletteGap = 4;        // run code 0xC5 0x00, marker 12, then the palette
constexpr uint32_t kPaletteBytes = 768;
constexpr uint32_t kBufferBytes = 0x10000;   // the picture buffer

constexpr uint16_t kInputStatus1 = 0x3DA;  // VGA input status 1
constexpr uint8_t kVerticalRetrace = 0x08; // bit 3: vertical retrace under way
constexpr uint16_t kDacWriteIndex = 0x3C8; // DAC write index
constexpr uint16_t kDacData = 0x3C9;       // DAC data, three 6-bit values per colour

constexpr uint32_t kVideoMemory = 0xA0000;
constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;

}  // namespace

void pcx_decode(const uint8_t* picture, uint8_t* buffer) {
    // Both the PC and the real one are little-endian, like the file.
    const auto* header = reinterpret_cast<const PcxHeader*>(picture);
    picture_width = header->horizontal_resolution;
    picture_height = header->vertical_resolution;
    // A 16-bit product: the pictures keep it at 64000 or less. Unsigned, since
    // the two fields promoted to int could overflow it otherwise.
    const uint16_t pixel_count = uint16_t(uint32_t(picture_width) * picture_height);
    const uint8_t* read = picture + sizeof(PcxHeader);
    // A count of 0 is taken as 65536, the buffer's size: the end would never
    // be met otherwise and the run would go on past the buffer.
    rle_end = pcx_expand(read, buffer, pixel_count != 0 ? pixel_count : kBufferBytes);
}

void wait_vertical_retrace() {
    while ((platform_in8(kInputStatus1) & kVerticalRetrace) == 0) {
    }
    while ((platform_in8(kInputStatus1) & kVerticalRetrace) != 0) {
    }
}

void present_picture(const uint8_t* buffer) {
    const uint8_t* palette = rle_end + kPaletteGap;
    platform_out8(kDacWriteIndex, 0);
    for (uint32_t i = 0; i < kPaletteBytes; ++i) {
        platform_out8(kDacData, uint8_t(palette[i] >> 2));
    }
    // Larger than the screen, the 16-bit margins would wrap and the copy
    // run past the video memory.
    if (picture_width > kScreenWidth || picture_height > kScreenHeight) {
        return;
    }
    // Odd margins leave the extra row at the bottom, the extra column at the right.
    const uint16_t rows_above = uint16_t(kScreenHeight - picture_height) >> 1;
    const uint16_t columns_left = uint16_t(kScreenWidth - picture_width) >> 1;
    const uint16_t row_step = uint16_t(kScreenWidth - picture_width);
    uint8_t* screen = platform_linear(kVideoMemory + uint32_t(rows_above) * kScreenWidth + columns_left);
    for (uint16_t row = 0; row < picture_height; ++row) {
        std::memcpy(screen, buffer, picture_width);
        buffer += picture_width;
        screen += picture_width + row_step;
    }
}
