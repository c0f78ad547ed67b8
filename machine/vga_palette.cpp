// The video BIOS's default 256-colour DAC contents.
#include "machine/vga.h"

namespace pc {

namespace {

constexpr uint8_t kStandardColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};
constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Levels a < b < c < d < e of the nine hue blocks.
constexpr uint8_t kHueLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
constexpr int kHueSteps = 24;
constexpr int kFirstHue = 32;

// Step s of a block: blue, towards magenta, red, yellow, green, cyan and
// back towards blue, one component moving per quarter of each sixth.
void hue_step(const uint8_t* level, int s, uint8_t* rgb) {
    const uint8_t lo = level[0], hi = level[4];
    int phase = s / 4, k = s % 4;
    uint8_t rising = level[k], falling = level[4 - k];
    switch (phase) {
    case 0: rgb[0] = rising; rgb[1] = lo; rgb[2] = hi; break;   // blue -> magenta
    case 1: rgb[0] = hi; rgb[1] = lo; rgb[2] = falling; break;  // magenta -> red
    case 2: rgb[0] = hi; rgb[1] = rising; rgb[2] = lo; break;   // red -> yellow
    case 3: rgb[0] = falling; rgb[1] = hi; rgb[2] = lo; break;  // yellow -> green
    case 4: rgb[0] = lo; rgb[1] = hi; rgb[2] = rising; break;   // green -> cyan
    default: rgb[0] = lo; rgb[1] = falling; rgb[2] = hi; break; // cyan -> blue
    }
}

}  // namespace

void vga_load_default_palette(Vga& vga) {
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) vga.dac[i][c] = kStandardColours[i][c];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) vga.dac[16 + i][c] = kGreys[i];
    for (int block = 0; block < 9; ++block)
        for (int s = 0; s < kHueSteps; ++s) hue_step(kHueLevels[block], s, vga.dac[kFirstHue + block * kHueSteps + s]);
    for (int i = kFirstHue + 9 * kHueSteps; i < 256; ++i)
        for (int c = 0; c < 3; ++c) vga.dac[i][c] = 0;
}

}  // namespace pc
