// GF1 register access: voice and register selection, then data through the
// card's data ports, every access one port operation.
#include "hardware/gf1.h"
#include "hardware/gf1_registers.h"
#include "platform/platform.h"
#include "player/player_state.h"

namespace {

uint16_t gf1_port(uint16_t offset) { return static_cast<uint16_t>(state_anchor->gus_port + offset); }

}  // namespace

void gf1_out(uint16_t port_offset, uint8_t value) { platform_out8(gf1_port(port_offset), value); }

void gf1_select_voice(uint8_t voice) { platform_out8(gf1_port(kGf1VoiceSelect), voice); }

void gf1_write_byte(uint8_t reg, uint8_t value) {
    platform_out8(gf1_port(kGf1RegisterSelect), reg);
    platform_out8(gf1_port(kGf1DataHigh), value);
}

// The chip writes a running voice's state back a few slots after reading it,
// so one write may be lost: the second, after a pause, lands.
void gf1_write_byte_twice(uint8_t reg, uint8_t value) {
    platform_out8(gf1_port(kGf1RegisterSelect), reg);
    platform_out8(gf1_port(kGf1DataHigh), value);
    gf1_delay();
    platform_out8(gf1_port(kGf1DataHigh), value);
}

void gf1_write_word(uint8_t reg, uint16_t value) {
    platform_out8(gf1_port(kGf1RegisterSelect), reg);
    platform_out16(gf1_port(kGf1DataWord), value);
}

uint8_t gf1_read_byte(uint8_t reg) {
    platform_out8(gf1_port(kGf1RegisterSelect), reg);
    return platform_in8(gf1_port(kGf1DataHigh));
}

uint16_t gf1_read_word(uint8_t reg) {
    platform_out8(gf1_port(kGf1RegisterSelect), reg);
    return platform_in16(gf1_port(kGf1DataWord));
}

void gf1_delay() {
    for (uint32_t i = 0; i < kGf1DelayReads; ++i) platform_in8(gf1_port(kGf1DramData));
}

// Address bits 19..7 go to the high register, bits 6..0 to bits 15..9 of the
// low one with the fraction at 0.
void gf1_write_address(uint8_t high_reg, uint32_t address) {
    gf1_write_word(high_reg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    gf1_write_word(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address << 9) & 0xFFFF));
}
