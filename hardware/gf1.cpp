// GF1 voice output: card reset, volume ramps, start and shutdown around
// playback, and the upload of sample data into the card's DRAM.
#include "hardware/gf1.h"

#include "hardware/gf1_registers.h"
#include "platform/platform.h"
#include "player/player_state.h"

namespace {

constexpr uint16_t kRampJumpBelow = 0x1000;   // smaller changes are written directly
constexpr uint16_t kRampLowestBound = 0x1000; // ramps never go below this volume
constexpr uint16_t kRampHighestBound = 0xFC00;
constexpr uint8_t kStopRampStart = 0x04;      // stop ramps down to volume 0x0400
constexpr uint8_t kStopRampEnd = 0xFC;
constexpr uint32_t kUploadBlockBytes = 16;    // bytes sent with interrupts off

uint16_t gf1_port(uint16_t offset) { return static_cast<uint16_t>(state_anchor->gus_port + offset); }

void gf1_reset_voice(uint8_t voice) {
    gf1_select_voice(voice);
    gf1_write_word(kRegVolume, 0);
    gf1_write_byte_twice(kRegVoiceControl, kVoiceStopBits);
    gf1_write_byte_twice(kRegRampControl, kRampStopBits);
    gf1_write_byte(kRegRampRate, kRampRateFastest);
    gf1_delay();
}

// The DRAM address high byte is set once per block: a 16-byte block starting
// at a multiple of 16 never crosses a 64 KB line.
void gf1_upload_block(const uint8_t* source, uint32_t address) {
    const uint32_t saved_flags = platform_save_and_disable_interrupts();
    platform_out8(gf1_port(kGf1RegisterSelect), kRegDramAddressHigh);
    platform_out8(gf1_port(kGf1DataHigh), static_cast<uint8_t>((address >> 16) & 0xFF));
    platform_out8(gf1_port(kGf1RegisterSelect), kRegDramAddressLow);
    for (uint32_t i = 0; i < kUploadBlockBytes; ++i) {
        platform_out16(gf1_port(kGf1DataWord), static_cast<uint16_t>(address & 0xFFFF));
        platform_out8(gf1_port(kGf1DramData), source[i]);
        ++address;
    }
    platform_restore_interrupts(saved_flags);
}

}  // namespace

void gf1_reset(uint32_t voices) {
    if (voices < kGf1LeastVoices) voices = kGf1LeastVoices;
    // A header claiming more than 32 channels would otherwise leave the pitch
    // reckoning with a voice count that the card does not run.
    if (voices > kGf1Voices) voices = kGf1Voices;
    state_anchor->active_voices = voices;
    gf1_write_byte(kRegReset, kResetHold);
    gf1_delay();
    gf1_delay();
    gf1_write_byte(kRegReset, kResetRun);
    gf1_delay();
    gf1_delay();
    gf1_write_byte(kRegActiveVoices, static_cast<uint8_t>((voices - 1) | kActiveVoicesFixedBits));
    // All 32, not only the active ones: voices above the song's stay silent.
    for (uint32_t voice = 0; voice < kGf1Voices; ++voice) gf1_reset_voice(static_cast<uint8_t>(voice));
    gf1_write_byte(kRegReset, kResetRunOutputIrq);
    gf1_select_voice(0);
    gf1_out(kGf1MixControl, kMixLineInOn);
}

void gf1_ramp_volume(uint16_t target) {
    const uint16_t current = gf1_read_word(kRegVolume | kRegReadBack);
    uint8_t direction = kRampUp;
    uint32_t low = current;
    uint32_t high = target;
    if (current > target) {
        direction = kRampDown;
        low = target;
        high = current;
    }
    if (high - low == 0) return;
    if (high - low < kRampJumpBelow) {
        gf1_write_word(kRegVolume, target);
        return;
    }
    if (low < kRampLowestBound) low = kRampLowestBound;
    if (high > kRampHighestBound) high = kRampHighestBound;
    gf1_write_byte(kRegRampStart, static_cast<uint8_t>(low >> 8));
    gf1_write_byte(kRegRampEnd, static_cast<uint8_t>(high >> 8));
    gf1_write_byte_twice(kRegRampControl, direction);
}

// The sample position stays: a stopped voice still sounds at its frozen
// position, so it is faded rather than cut.
void gf1_stop_voice() {
    gf1_write_byte(kRegRampStart, kStopRampStart);
    gf1_write_byte(kRegRampEnd, kStopRampEnd);
    gf1_write_byte_twice(kRegRampControl, kRampDown);
}

void gf1_start() {
    if (state_anchor->gus_port == 0) return;
    gf1_reset(state_anchor->header.channel_count);
    gf1_select_voice(0);
    gf1_out(kGf1MixControl, kMixLineInOff);
}

void gf1_shutdown() {
    if (state_anchor->gus_port == 0) return;
    gf1_reset(kGf1LeastVoices);
}

// Whole blocks only: the last count modulo 16 bytes are not sent.
void gf1_upload(const uint8_t* source, uint32_t count) {
    if (state_anchor->gus_port == 0) return;
    const uint32_t blocks = count >> 4;
    uint32_t address = 0;
    for (uint32_t block = 0; block < blocks; ++block) {
        gf1_upload_block(source, address);
        source += kUploadBlockBytes;
        address += kUploadBlockBytes;
    }
}
