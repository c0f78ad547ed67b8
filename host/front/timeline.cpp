// Timeline drawing: plain pixels, no fonts.
#include "host/front/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/front/av_timing.h"

namespace front {

namespace {

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kBackground{18, 20, 28};
constexpr Rgb kWave{110, 200, 255};
constexpr Rgb kAxis{70, 74, 90};
constexpr Rgb kMarker{255, 170, 40};

// Pixels outside the picture are dropped, so callers may draw past an edge. The offset is computed
// in size_t to keep a large picture from overflowing int.
void put(RgbImage& img, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void vline(RgbImage& img, int x, int y0, int y1, Rgb c) {
    for (int y = y0; y <= y1; ++y) put(img, x, y, c);
}

// Nearest-neighbour thumbnail at 4:3, framed in the marker colour.
void draw_thumbnail(RgbImage& img, const std::vector<uint8_t>& screen, int x0, int y0) {
    // The loops run one pixel past the thumbnail on each side, so the frame surrounds the 80 x 60
    // picture and the whole takes 82 x 62.
    for (int y = -1; y <= kThumbHeight; ++y) {
        for (int x = -1; x <= kThumbWidth; ++x) {
            if (x < 0 || y < 0 || x == kThumbWidth || y == kThumbHeight) {
                put(img, x0 + x, y0 + y, kMarker);
                continue;
            }
            // Multiplying before dividing keeps the fraction, and the last row and column still
            // fall inside the screen. The picture must hold kScreenWidth x kScreenHeight x 3
            // bytes, as nothing here checks its size.
            const uint8_t* s = &screen[(static_cast<size_t>(y * kScreenHeight / kThumbHeight) * kScreenWidth +
                                        x * kScreenWidth / kThumbWidth) * 3];
            put(img, x0 + x, y0 + y, Rgb{s[0], s[1], s[2]});
        }
    }
}

// Lowest and highest mono value over frames [from, to), 0 included.
void wave_range(const WaveEnvelope& w, uint64_t from, uint64_t to, int& lo, int& hi) {
    const uint64_t full = w.lo.size();
    const uint64_t first = from / w.frames_per_bin;
    const uint64_t last = (to + w.frames_per_bin - 1) / w.frames_per_bin;  // one past
    for (uint64_t bin = first; bin < std::min(last, full); ++bin) {
        lo = std::min(lo, int(w.lo[bin]));
        hi = std::max(hi, int(w.hi[bin]));
    }
    // The bin still being filled has index `full`, so it counts only when the range reaches that
    // far.
    if (w.part_frames && last > full) {
        lo = std::min(lo, int(w.part_lo));
        hi = std::max(hi, int(w.part_hi));
    }
}

void draw_wave(RgbImage& img, const TimelineInput& in, int plot_width) {
    const int mid = kTimelineWaveTop + kTimelineWaveHeight / 2;
    const WaveEnvelope& wave = in.wave;
    // Scaled so that the loudest moment fills the band.
    const int peak = wave.peak;
    const double frames_per_column = in.duration_s * in.audio_rate_hz / plot_width;
    for (int col = 0; col < plot_width; ++col) {
        const uint64_t from = static_cast<uint64_t>(col * frames_per_column);
        // The show may outlast the sound: `to` stops at the last frame pushed but `from` does not,
        // so columns after the sound's end come out empty and are skipped.
        const uint64_t to = std::min(wave.frames, static_cast<uint64_t>((col + 1) * frames_per_column));
        if (from >= to) continue;
        int lo = 0, hi = 0;
        wave_range(wave, from, to, lo, hi);
        if (lo == 0 && hi == 0) continue;
        const int half = kTimelineWaveHeight / 2 - 1;
        // Rows grow downward, so the highest value gives the upper end. The loudest value lands
        // 119 rows from the middle, inside the band of 240. The peak starts at 1, so silence never
        // divides by zero.
        vline(img, kTimelineMargin + col, mid - hi * half / peak, mid - lo * half / peak, kWave);
    }
}

// Neighbouring bins merged: half the bins, twice the frames each.
void wave_coarsen(WaveEnvelope& w) {
    const size_t pairs = w.lo.size() / 2;
    // Merging in place works because pair i is read at 2i and 2i + 1, never behind the slot being
    // written. The bin count should be even, as an odd last bin has no partner and is cut off.
    for (size_t i = 0; i < pairs; ++i) {
        w.lo[i] = std::min(w.lo[2 * i], w.lo[2 * i + 1]);
        w.hi[i] = std::max(w.hi[2 * i], w.hi[2 * i + 1]);
    }
    w.lo.resize(pairs);
    w.hi.resize(pairs);
    w.frames_per_bin *= 2;
}

void draw_axis(RgbImage& img, double duration_s, int plot_width) {
    const int bottom = kTimelineWaveTop + kTimelineWaveHeight;
    for (int x = 0; x < plot_width; ++x) put(img, kTimelineMargin + x, kTimelineWaveTop + kTimelineWaveHeight / 2, kAxis);
    // A tick every 10 seconds, a long one every minute.
    for (int s = 0; s <= static_cast<int>(duration_s); s += 10) {
        const int x = kTimelineMargin + timeline_column(s, duration_s, plot_width);
        vline(img, x, bottom, bottom + (s % 60 == 0 ? 8 : 4), kAxis);
    }
}

// Thumbnails alternate between two rows so that neighbours never overlap.
int thumb_top(size_t index) { return kTimelineMargin + static_cast<int>(index % 2) * (kThumbHeight + 8); }

}  // namespace

void wave_envelope_push(WaveEnvelope& w, const int16_t* stereo, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        // The sum is taken in int, where two int16 values cannot overflow, and its half fits int16
        // again. The peak is an int because the magnitude of -32768 does not fit int16.
        const int mono = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
        w.peak = std::max(w.peak, std::abs(mono));
        if (w.part_frames == 0) {
            // The first frame sets both ends, so nothing carries over from the bin before.
            w.part_lo = w.part_hi = int16_t(mono);
        } else {
            w.part_lo = int16_t(std::min<int>(w.part_lo, mono));
            w.part_hi = int16_t(std::max<int>(w.part_hi, mono));
        }
        ++w.frames;
        if (++w.part_frames < w.frames_per_bin) continue;
        w.lo.push_back(w.part_lo);
        w.hi.push_back(w.part_hi);
        w.part_frames = 0;
        // Coarsening happens only just after a bin is closed, while the part bin is empty. Every
        // bin therefore spans the same number of frames, and bin k starts at frame k *
        // frames_per_bin, which wave_range relies on.
        if (w.lo.size() >= w.capacity_bins) wave_coarsen(w);
    }
}

// In a plot 600 wide, 30 s of 120 s lands in column 150. The very end would give 600 and is
// clamped to 599. plot_width must be at least 1 for the clamp's bounds to be in order.
int timeline_column(double seconds, double duration_s, int plot_width) {
    if (duration_s <= 0) return 0;
    const int col = static_cast<int>(std::floor(seconds / duration_s * plot_width));
    return std::clamp(col, 0, plot_width - 1);
}

RgbImage timeline_render(const TimelineInput& in, int width) {
    RgbImage img;
    img.width = width;
    img.height = kTimelineHeight;
    img.rgb.resize(static_cast<size_t>(width) * img.height * 3);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < width; ++x) put(img, x, y, kBackground);
    }
    const int plot_width = width - 2 * kTimelineMargin;
    // The axis goes first, so the waveform covers its middle line and silent stretches leave it
    // showing.
    draw_axis(img, in.duration_s, plot_width);
    draw_wave(img, in, plot_width);
    // Markers first, so that thumbnails sit on top of neighbouring markers.
    std::vector<int> xs;
    for (double t : in.change_seconds) xs.push_back(kTimelineMargin + timeline_column(t, in.duration_s, plot_width));
    for (size_t i = 0; i < xs.size(); ++i) {
        // The marker starts just under its thumbnail's frame, at row 71 for even changes and 139
        // for odd ones, and runs to the band's last row.
        vline(img, xs[i], thumb_top(i) + kThumbHeight + 1, kTimelineWaveTop + kTimelineWaveHeight - 1, kMarker);
    }
    for (size_t i = 0; in.pictures && i < xs.size() && i < in.pictures->size(); ++i) {
        // The limits leave a pixel for the frame on either side: at the right end it falls in
        // column width - 1. The width must be at least 82 for them to be in order.
        const int thumb_x = std::clamp(xs[i] - kThumbWidth / 2, 1, width - kThumbWidth - 1);
        draw_thumbnail(img, (*in.pictures)[i], thumb_x, thumb_top(i));
    }
    return img;
}

}  // namespace front
