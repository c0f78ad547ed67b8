// 256-colour PCX pictures onto the mode 13h screen.
#pragma once

#include <cstdint>

#pragma pack(push, 1)

// The 128-byte header ahead of a picture's pixel data; 16-bit fields are
// little-endian. The decoder uses the two resolution fields alone, which hold
// the width and height.
struct PcxHeader {
    uint8_t manufacturer;            // 10
    uint8_t version;                 // 5
    uint8_t encoding;                // 1: run-length
    uint8_t bits_per_pixel;          // 8
    uint16_t window_left;
    uint16_t window_top;
    uint16_t window_right;           // width - 1
    uint16_t window_bottom;          // height - 1
    uint16_t horizontal_resolution;  // the width in pixels
    uint16_t vertical_resolution;    // the height in pixels
    uint8_t palette16[48];
    uint8_t reserved;
    uint8_t planes;                  // 1
    uint16_t bytes_per_line;         // the width: rows are not padded
    uint16_t palette_type;
    uint16_t horizontal_screen_size;
    uint16_t vertical_screen_size;
    uint8_t filler[54];
};

#pragma pack(pop)

static_assert(sizeof(PcxHeader) == 128);

extern uint16_t picture_width;
extern uint16_t picture_height;
extern const uint8_t* rle_end;

void pcx_decode(const uint8_t* picture, uint8_t* buffer);
void wait_vertical_retrace();
void present_picture(const uint8_t* buffer);
