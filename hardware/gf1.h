// GF1 voice output: the only code that talks to the sound card.
#pragma once

#include <cstdint>

// Voice register calls act on the voice last chosen with gf1_select_voice, so select before
// writing; once per player tick gf1_update_voices does this for the song's channels, and returns
// at once while the card's port is 0.
void gf1_out(uint16_t port_offset, uint8_t value);
void gf1_select_voice(uint8_t voice);
void gf1_write_byte(uint8_t reg, uint8_t value);
void gf1_write_byte_twice(uint8_t reg, uint8_t value);
void gf1_write_word(uint8_t reg, uint16_t value);
uint8_t gf1_read_byte(uint8_t reg);
uint16_t gf1_read_word(uint8_t reg);
void gf1_delay();
void gf1_write_address(uint8_t high_reg, uint32_t address);

void gf1_reset(uint32_t voices);
void gf1_ramp_volume(uint16_t target);
void gf1_stop_voice();
void gf1_update_voices();
void gf1_start();
void gf1_shutdown();
void gf1_upload(const uint8_t* source, uint32_t count);
