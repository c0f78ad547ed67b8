// 256-colour PCX pictures onto the mode 13h screen.
#pragma once

#include <cstdint>

extern uint16_t picture_width;
extern uint16_t picture_height;
extern const uint8_t* rle_end;

void pcx_decode(const uint8_t* picture, uint8_t* buffer);
void wait_vertical_retrace();
void present_picture(const uint8_t* buffer);
