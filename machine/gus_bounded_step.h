// GF1 stepping between two bounds: the voice's position and the ramp's
// volume move by one rule, their control bits at the same places.
#pragma once

#include <cstdint>

#include "machine/gus_card.h"

namespace pc {

// The control bits both steps read and set.
inline constexpr uint8_t kGusStepStopped = 0x01;   // set where a bound stops it
inline constexpr uint8_t kGusStepLoop = 0x08;      // loop between the bounds
inline constexpr uint8_t kGusStepBidi = 0x10;      // reflect at the bounds instead of wrapping
inline constexpr uint8_t kGusStepBackward = 0x40;  // direction: 1 = towards the low bound
static_assert(kGusVoiceStopped == kGusStepStopped && kGusRampStopped == kGusStepStopped);
static_assert(kGusVoiceLoop == kGusStepLoop && kGusRampLoop == kGusStepLoop);
static_assert(kGusVoiceBidi == kGusStepBidi && kGusRampBidi == kGusStepBidi);
static_assert(kGusVoiceBackward == kGusStepBackward && kGusRampDown == kGusStepBackward);

// One step of `value` by `increment` the way the control bits point. The
// end test is strict (above `high` going up, below `low` going down).
// Past a bound, by the overshoot: with loop it wraps to the other bound,
// with bidi as well it reflects and turns; without loop the stopped bit is
// set and the value stays as it was (it is not put on the bound).
inline int64_t gus_bounded_step(uint8_t& control, int64_t value, int64_t increment, int64_t low, int64_t high) {
    const bool backward = (control & kGusStepBackward) != 0;
    const int64_t next = backward ? value - increment : value + increment;
    const int64_t overshoot = backward ? low - next : next - high;
    if (overshoot <= 0) {
        return next;
    }
    if ((control & kGusStepLoop) == 0) {
        control |= kGusStepStopped;
        return value;
    }
    if (control & kGusStepBidi) {
        control ^= kGusStepBackward;
        return backward ? low + overshoot : high - overshoot;
    }
    return backward ? high - overshoot : low + overshoot;
}

}  // namespace pc
