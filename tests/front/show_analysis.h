// Measurements on a recorded show, read back from the file: when the
// pictures change and where the sound of each change begins.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/front/media_probe.h"

namespace front_test {

// Presentation times of the frames that start a picture change: a frame
// differing from the one before after at least settle_s of stillness.
std::vector<double> picture_changes(const ProbedFile& file, double settle_s = 0.25);

// The first point at or after from_s where the sound's short-time level
// jumps well above its level just before from_s; negative if none within
// search_s.
double sound_onset(const std::vector<int16_t>& stereo, int rate_hz, double from_s, double search_s = 0.08);

}  // namespace front_test
