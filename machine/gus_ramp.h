// GF1 volume ramps: the 12-bit volume moved between two bounds.
// Inline: it runs per voice and frame.
#pragma once

#include <algorithm>
#include <cstdint>

#include "machine/gus_bounded_step.h"
#include "machine/gus_card.h"

namespace pc {

inline constexpr uint8_t kGusRampIncrementMask = 0x3F;  // rate bits 5..0
inline constexpr int kGusRampIntervalShift = 6;         // rate bits 7..6: every 1, 8, 64, 512 frames
inline constexpr int kGusBoundShift = 4;                // bounds are the top 8 of 12 bits
inline constexpr int32_t kGusVolume12Mask = 0xFFF;

inline bool gus_ramp_frozen(const GusVoice& voice) {
    return (voice.ramp_control & (kGusRampStopped | kGusRampStop)) != 0;
}

inline int64_t gus_ramp_interval(const GusVoice& voice) {
    return int64_t{1} << (3 * (voice.ramp_rate >> kGusRampIntervalShift));
}

// Steps before the first update (at least one: a wait already past a
// shortened interval ends at the next step).
inline int64_t gus_ramp_steps_to_update(const GusVoice& voice) {
    return std::max<int64_t>(1, gus_ramp_interval(voice) - voice.ramp_wait_frames);
}

// How many steps a running ramp takes before an update could meet a bound
// (INT64_MAX: none will).
inline int64_t gus_ramp_free_frames(const GusVoice& voice) {
    const int64_t increment = voice.ramp_rate & kGusRampIncrementMask;
    const int64_t volume = voice.volume12;
    const int64_t room = (voice.ramp_control & kGusRampDown) ? volume - (voice.ramp_start << kGusBoundShift)
                                                            : (voice.ramp_end << kGusBoundShift) - volume;
    int64_t updates = 0;  // that stay inside the bounds
    if (room >= 0) {
        if (increment == 0) return INT64_MAX;
        updates = room / increment;
    }
    return gus_ramp_steps_to_update(voice) + updates * gus_ramp_interval(voice) - 1;
}

// The ramp's state after `steps` steps, none of them meeting a bound
// (steps <= gus_ramp_free_frames).
inline void gus_ramp_advance(GusVoice& voice, int64_t steps) {
    const int64_t first = gus_ramp_steps_to_update(voice);
    if (steps < first) {
        voice.ramp_wait_frames = static_cast<uint16_t>(voice.ramp_wait_frames + steps);
        return;
    }
    const int64_t interval = gus_ramp_interval(voice);
    const int64_t updates = 1 + (steps - first) / interval;
    const int64_t increment = voice.ramp_rate & kGusRampIncrementMask;
    const int64_t change = (voice.ramp_control & kGusRampDown) ? -updates * increment : updates * increment;
    voice.ramp_wait_frames = static_cast<uint16_t>((steps - first) % interval);
    voice.volume12 = static_cast<uint16_t>(voice.volume12 + change);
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
    const int64_t next = gus_bounded_step(voice.ramp_control, voice.volume12, voice.ramp_rate & kGusRampIncrementMask,
                                          voice.ramp_start << kGusBoundShift, voice.ramp_end << kGusBoundShift);
    voice.volume12 = static_cast<uint16_t>(next & kGusVolume12Mask);
}

}  // namespace pc
