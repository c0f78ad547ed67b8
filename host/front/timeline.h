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

// The sound's mono waveform as lowest and highest values per bin of frames:
// exact (a bin per frame) while it fits, then ever coarser (neighbouring
// bins merged, twice the frames a bin) so that its memory stays within
// capacity_bins whatever the show's length. A plot column spans thousands
// of frames, so the coarsening never shows before days of sound.
constexpr size_t kWaveBins = size_t{1} << 22;  // 16 MB: a bin per frame for 95 s at 44.1 kHz
struct WaveEnvelope {
    size_t capacity_bins = kWaveBins;
    uint64_t frames_per_bin = 1;
    uint64_t frames = 0;           // every frame pushed
    std::vector<int16_t> lo, hi;   // the full bins
    int16_t part_lo = 0, part_hi = 0;
    uint64_t part_frames = 0;      // frames in the bin being filled
    int peak = 1;                  // the loudest mono value, at least 1
};
// Adds interleaved stereo frames.
void wave_envelope_push(WaveEnvelope& wave, const int16_t* stereo, size_t frames);

// Collects the card's sound, converted to the output rate.
struct TimelineInput {
    WaveEnvelope wave;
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
