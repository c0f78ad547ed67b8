// Placeholder until PCX decoding lands.
#include "slideshow/pcx.h"

uint16_t picture_width = 0;
uint16_t picture_height = 0;
const uint8_t* rle_end = nullptr;
void pcx_decode(const uint8_t*, uint8_t*) {}
void wait_vertical_retrace() {}
void present_picture(const uint8_t*) {}
