// The song's two samples as music: the two-bar groove that one 64-row
// pattern plays, and the half-bar fill that leads into it.
#pragma once

#include <cstdint>
#include <vector>

namespace song {

// The card plays 44100 frames per second at 14 voices; a frequency word w
// steps w / 1024 sample frames per output frame.
constexpr double kCardFramesPerSecond = 44100.0;
constexpr double kGrooveWord = 244;  // note 66 with instrument 1
constexpr double kFillWord = 154;    // note 66 with instrument 2
constexpr double kPitClocksPerSecond = 315000000.0 / 264.0;
constexpr double kTickClocks = 2983615 / 126;  // integer division, as the player does
constexpr int kTicksPerPattern = 256;           // 64 rows at speed 4

constexpr uint32_t kGrooveFrames = 53438;
constexpr uint32_t kFillFrames = 7718;

double groove_rate_hz();
double fill_rate_hz();
// Sample frames of the groove that one pattern plays before the restart cuts it.
double pattern_frames_at(double rate_hz);

std::vector<int8_t> render_groove();
std::vector<int8_t> render_fill();

}  // namespace song
