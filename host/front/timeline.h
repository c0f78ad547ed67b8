// A picture of a whole show: the sound's waveform from power-on to exit
// (scaled to its peak), with each picture change marked on it and a
// thumbnail of the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "host/front/screen_change.h"
#include "machine/pc.h"

namespace front {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // width x height x 3
};

// Collects the card's sound, converted to the output rate.
struct TimelineInput {
    std::vector<int16_t> audio;          // interleaved stereo
    int audio_rate_hz = 44100;
    double duration_s = 0;
    std::vector<double> change_seconds;
    const std::vector<std::vector<uint8_t>>* pictures = nullptr;  // optional thumbnails
};

// Column of the plot at which a time lands.
int timeline_column(double seconds, double duration_s, int plot_width);

RgbImage timeline_render(const TimelineInput& input, int width);

// Layout, for the tests.
constexpr int kTimelineMargin = 10;
constexpr int kThumbWidth = 80, kThumbHeight = 60;
constexpr int kTimelineWaveTop = kTimelineMargin + 2 * kThumbHeight + 24;
constexpr int kTimelineWaveHeight = 240;
constexpr int kTimelineHeight = kTimelineWaveTop + kTimelineWaveHeight + 2 * kTimelineMargin;

}  // namespace front
