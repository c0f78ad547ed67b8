// Placeholder until the GF1 voice output lands.
#include "hardware/gf1.h"

void gf1_out(uint16_t, uint8_t) {}
void gf1_select_voice(uint8_t) {}
void gf1_write_byte(uint8_t, uint8_t) {}
void gf1_write_byte_twice(uint8_t, uint8_t) {}
void gf1_write_word(uint8_t, uint16_t) {}
uint8_t gf1_read_byte(uint8_t) { return 0; }
uint16_t gf1_read_word(uint8_t) { return 0; }
void gf1_delay() {}
void gf1_write_address(uint8_t, uint32_t) {}
void gf1_reset(uint32_t) {}
void gf1_ramp_volume(uint16_t) {}
void gf1_stop_voice() {}
void gf1_update_voices() {}
void gf1_start() {}
void gf1_shutdown() {}
void gf1_upload(const uint8_t*, uint32_t) {}
