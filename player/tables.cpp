// The player's lookup tables: the four modulation waveforms and the card's
// logarithmic volume for each linear volume.
#include "player/player.h"

namespace {

constexpr uint32_t kWaveLength = 256;
constexpr uint32_t kWaveSine = 0;
constexpr uint32_t kWaveRamp = 1;
constexpr uint32_t kWaveSquare = 2;
constexpr uint32_t kWaveInverseRamp = 3;
constexpr int8_t kWavePeak = 64;

// 64 x sin(pi i / 128), rounded: the first quarter of the sine.
constexpr int8_t quarter_sine_table[64] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
    33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
};

constexpr uint16_t kVolumeFull = 0xEFFF;  // entry 256: just below the 0xF000 the rule gives
constexpr uint32_t kVolumeExponentStep = 4096;  // one exponent step, bits 12..15
constexpr uint32_t kVolumeMantissaMask = 0xFFF;

int8_t* wave(PlayerState& state, uint32_t w) { return state.waveform_table + w * kWaveLength; }

void build_sine(int8_t* sine) {
    for (uint32_t i = 0; i < 64; ++i) sine[i] = quarter_sine_table[i];
    sine[64] = kWavePeak;
    for (uint32_t i = 65; i < 128; ++i) sine[i] = quarter_sine_table[128 - i];
    for (uint32_t i = 128; i < 256; ++i) sine[i] = int8_t(-sine[i - 128]);
}

// One falling 8-bit counter, read as a signed byte, gives the other three.
void build_ramps(PlayerState& state) {
    uint8_t n = 0;
    for (uint32_t j = 0; j < kWaveLength; ++j, --n) {
        int8_t half = int8_t(int8_t(n) >> 1);
        wave(state, kWaveRamp)[j] = int8_t(-half);
        wave(state, kWaveSquare)[j] = (n & 0x80) ? kWavePeak : int8_t(-kWavePeak);
        wave(state, kWaveInverseRamp)[j] = half;
    }
}

uint32_t significant_bits(uint32_t k) {
    uint32_t bits = 0;
    for (; k != 0; k >>= 1) ++bits;
    return bits;
}

void build_volume_table(uint16_t* table) {
    table[0] = 0;
    for (uint32_t k = 1; k < 256; ++k) {
        uint32_t e = significant_bits(k);
        uint32_t word = (((7 + e) * kVolumeExponentStep) | ((k << (13 - e)) & kVolumeMantissaMask)) - kVolumeExponentStep;
        table[k] = uint16_t(word);
    }
    table[256] = kVolumeFull;
}

}  // namespace

void player_build_tables(PlayerState& state) {
    build_sine(wave(state, kWaveSine));
    build_ramps(state);
    build_volume_table(state.volume_table);
}
