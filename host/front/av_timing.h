// Exact time arithmetic between the PC's clock, the VGA's retraces and
// audio sample counts, shared by every front end.
#pragma once

#include <cstdint>
#include <numeric>

#include "machine/pc.h"

namespace front {

// VGA mode 13h: 25.175 MHz dot clock over 800 x 449 dots per frame.
constexpr int64_t kVgaDotClockHz = 25175000;
constexpr int64_t kVgaDotsPerFrame = 800 * 449;

// One retrace period in seconds, reduced (1796 / 125875 s, 70.086 Hz).
constexpr int64_t kRetraceGcd = std::gcd(kVgaDotsPerFrame, kVgaDotClockHz);
constexpr int64_t kRetracePeriodNum = kVgaDotsPerFrame / kRetraceGcd;
constexpr int64_t kRetracePeriodDen = kVgaDotClockHz / kRetraceGcd;

// The PC's screen as a VGA monitor showed it: 320 x 200 stretched to 4:3.
using pc::kScreenWidth;
using pc::kScreenHeight;
using pc::kScreenRgbBytes;
constexpr int kDisplayAspectNum = 4;
constexpr int kDisplayAspectDen = 3;

// The card's output rate is kGusMixHz / active voices frames per second.
constexpr int64_t kGusMixHz = 617400;
constexpr int kAudioRateHz = 44100;
constexpr int kAudioChannels = 2;

// Clock -> retrace index, rounded to the nearest retrace.
constexpr int64_t clock_to_retrace(pc::Clock clock) {
    // retraces = clock / PIT_Hz / period = clock * 264 * den / (315000000 * num)
    const int64_t num = pc::kPitHzDenominator * kRetracePeriodDen;
    const int64_t den = pc::kPitHzNumerator * kRetracePeriodNum;
    return (clock * num + den / 2) / den;
}

// Clock -> whole microseconds since power-on (floor).
constexpr int64_t clock_to_microseconds(pc::Clock clock) {
    return clock * pc::kPitHzDenominator * 1000000 / pc::kPitHzNumerator;
}

// Clock -> audio frames due at rate_hz by then (floor).
constexpr int64_t clock_to_audio_frames(pc::Clock clock, int64_t rate_hz) {
    return clock * pc::kPitHzDenominator * rate_hz / pc::kPitHzNumerator;
}

constexpr double clock_to_seconds(pc::Clock clock) {
    return static_cast<double>(clock) * pc::kPitHzDenominator / pc::kPitHzNumerator;
}

}  // namespace front
