// GF1 voice stepping: the 20.9 position, its end tests and the sample fetch.
// Inline: it runs per voice and frame.
#pragma once

#include <bit>
#include <cstring>

#include "machine/gus_bounded_step.h"
#include "machine/gus_card.h"

namespace pc {

inline constexpr uint32_t kGusFractionBits = 9;
inline constexpr uint32_t kGusSampleAddressMask = kGusDramBytes - 1;
inline constexpr uint32_t kGusBankMask = 0xC0000;       // 16-bit data stays inside its 256 KB bank
inline constexpr uint32_t kGusBankWordMask = 0x1FFFF;   // word index within the bank

// A 16-bit sample as the card stores it, low byte first: one load here.
inline int32_t gus_load16(const uint8_t* at) {
    if constexpr (std::endian::native == std::endian::little) {
        int16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    return static_cast<int16_t>(at[0] | (at[1] << 8));
}

inline int32_t gus_fetch(const uint8_t* dram, uint32_t address, bool sixteen_bit) {
    if (sixteen_bit) {
        return gus_load16(dram + ((address & kGusBankMask) | ((address & kGusBankWordMask) << 1)));
    }
    // 8-bit data enters the mixer in the high byte.
    return static_cast<int8_t>(dram[address & kGusSampleAddressMask]) * 256;
}

inline bool gus_voice_frozen(const GusVoice& voice) {
    return (voice.control & (kGusVoiceStopped | kGusVoiceStop)) != 0;
}

// The end tests run on the unwrapped sum, so a voice looping down to
// address 0 wraps to its end instead of running off through all of DRAM.
// A voice that stops keeps its last in-range position.
inline void gus_voice_step(GusVoice& voice) {
    if (gus_voice_frozen(voice)) {
        return;
    }
    const int64_t next = gus_bounded_step(voice.control, voice.pos_frac9, voice.frequency >> 1, voice.start_frac9,
                                          voice.end_frac9);
    voice.pos_frac9 = static_cast<uint32_t>(next) & kGusPosMask;
}

// Linear interpolation on the top 8 fraction bits; the second sample is
// always the next address, whatever the direction or the loop. 8-bit data
// enters as x * 256, so its divisions by 256 are exact and drop out. Here
// on a pair of neighbouring samples packed low first (8-bit bytes in bits
// 0..15, 16-bit words in bits 0..31), as the mixer's runs fetch them.
template <bool kSixteenBit>
[[gnu::always_inline]] inline int32_t gus_pair_sample(uint32_t pair, uint32_t pos_frac9) {
    const int32_t weight = static_cast<int32_t>((pos_frac9 >> 1) & 0xFF);
    if constexpr (kSixteenBit) {
        const int32_t s0 = static_cast<int16_t>(pair & 0xFFFF);
        const int32_t s1 = static_cast<int16_t>(pair >> 16);
        return s0 * (256 - weight) / 256 + s1 * weight / 256;
    } else {
        const int32_t s0 = static_cast<int8_t>(pair & 0xFF);
        const int32_t s1 = static_cast<int8_t>((pair >> 8) & 0xFF);
        return s0 * 256 + (s1 - s0) * weight;  // s0 x (256 - w) + s1 x w, one multiply
    }
}

// The pair at a position, with the card's address wrapping.
template <bool kSixteenBit>
[[gnu::always_inline]] inline int32_t gus_interpolate(const uint8_t* dram, uint32_t pos_frac9) {
    const uint32_t address = pos_frac9 >> kGusFractionBits;
    uint32_t pair = 0;
    if constexpr (kSixteenBit) {
        pair = static_cast<uint16_t>(gus_fetch(dram, address, true)) |
               (static_cast<uint32_t>(static_cast<uint16_t>(gus_fetch(dram, address + 1, true))) << 16);
    } else {
        pair = dram[address & kGusSampleAddressMask] | (uint32_t{dram[(address + 1) & kGusSampleAddressMask]} << 8);
    }
    return gus_pair_sample<kSixteenBit>(pair, pos_frac9);
}

inline int32_t gus_voice_sample(const GusVoice& voice, const uint8_t* dram) {
    return (voice.control & kGusVoice16Bit) ? gus_interpolate<true>(dram, voice.pos_frac9)
                                             : gus_interpolate<false>(dram, voice.pos_frac9);
}

// How many frames a running voice steps before a step could meet a bound.
inline int64_t gus_voice_free_frames(const GusVoice& voice) {
    const int64_t step = voice.frequency >> 1;
    const int64_t room = (voice.control & kGusVoiceBackward)
                             ? static_cast<int64_t>(voice.pos_frac9) - voice.start_frac9
                             : static_cast<int64_t>(voice.end_frac9) - voice.pos_frac9;
    if (room < 0) {
        return 0;
    }
    return step == 0 ? INT32_MAX : room / step;
}

}  // namespace pc
