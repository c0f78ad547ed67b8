// GF1 volume ramps: the 12-bit volume moved between two bounds.
// Inline: it runs per voice and frame.
#pragma once

#include "machine/gus_card.h"

namespace pc {

inline constexpr uint8_t kGusRampIncrementMask = 0x3F;  // rate bits 5..0
inline constexpr int kGusRampIntervalShift = 6;         // rate bits 7..6: every 1, 8, 64, 512 frames
inline constexpr int kGusBoundShift = 4;                // bounds are the top 8 of 12 bits
inline constexpr int32_t kGusVolume12Mask = 0xFFF;

inline bool gus_ramp_frozen(const GusVoice& voice) {
    return (voice.ramp_control & (kGusRampStopped | kGusRampStop)) != 0;
}

// Without loop the end test stops the ramp and keeps the value; it never
// clamps to the bound, so a ramp started beyond it stops unchanged.
inline void gus_ramp_step(GusVoice& voice) {
    if (gus_ramp_frozen(voice)) {
        return;
    }
    const uint16_t interval_frames = static_cast<uint16_t>(1u << (3 * (voice.ramp_rate >> kGusRampIntervalShift)));
    if (++voice.ramp_wait_frames < interval_frames) {
        return;
    }
    voice.ramp_wait_frames = 0;
    const int32_t increment = voice.ramp_rate & kGusRampIncrementMask;
    const int32_t low = voice.ramp_start << kGusBoundShift;
    const int32_t high = voice.ramp_end << kGusBoundShift;
    const bool looping = (voice.ramp_control & kGusRampLoop) != 0;
    const bool bidi = (voice.ramp_control & kGusRampBidi) != 0;
    int32_t next = 0;
    if ((voice.ramp_control & kGusRampDown) == 0) {
        next = voice.volume12 + increment;
        if (next > high) {
            if (!looping) {
                voice.ramp_control |= kGusRampStopped;
                return;
            }
            if (bidi) {
                next = high - (next - high);
                voice.ramp_control ^= kGusRampDown;
            } else {
                next = low + (next - high);
            }
        }
    } else {
        next = voice.volume12 - increment;
        if (next < low) {
            if (!looping) {
                voice.ramp_control |= kGusRampStopped;
                return;
            }
            if (bidi) {
                next = low + (low - next);
                voice.ramp_control ^= kGusRampDown;
            } else {
                next = high - (low - next);
            }
        }
    }
    voice.volume12 = static_cast<uint16_t>(next & kGusVolume12Mask);
}

}  // namespace pc
