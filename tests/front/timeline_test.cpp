// Picture-change detection on made-up frames, and the timeline drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/front/av_timing.h"
#include "host/front/timeline.h"

namespace {

constexpr size_t kBytes = pc::kScreenRgbBytes;
// One retrace period in PIT clocks, rounded: 188580000 / 11077.
constexpr pc::Clock kRetraceClocks = 188580000 / 11077;

std::vector<uint8_t> filled(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> s(kBytes);
    for (size_t i = 0; i < kBytes; i += 3) {
        s[i] = r;
        s[i + 1] = g;
        s[i + 2] = b;
    }
    return s;
}

TEST(ChangeWatcher, OneChangePerPictureWithItsSettledScreen) {
    const std::vector<uint8_t> black = filled(0, 0, 0), red = filled(200, 0, 0), blue = filled(0, 0, 200);
    // retrace -> screen: black start, red picture (cleared first at 100), a
    // one-retrace flicker at 101, blue after a clear at 400, text mode at 700.
    struct Step {
        int retrace;
        const std::vector<uint8_t>* screen;
        bool text_mode;
    };
    const std::vector<Step> steps = {{0, &black, false},  {100, &black, false}, {101, &blue, false},
                                     {102, &red, false},  {399, &red, false},   {400, &black, false},
                                     {401, &blue, false}, {700, &black, true},  {701, &black, true}};
    front::ChangeWatcher w;
    size_t next = 0;
    const std::vector<uint8_t>* screen = &black;
    bool text = false;
    for (int r = 0; r <= 720; ++r) {
        if (next < steps.size() && steps[next].retrace == r) {
            screen = steps[next].screen;
            text = steps[next].text_mode;
            ++next;
        }
        pc::Frame f;
        f.rgb = screen->data();
        f.number = r;
        f.clock = r * kRetraceClocks + 5;
        f.text_mode = text;
        front::change_watcher_frame(w, f);
    }
    ASSERT_EQ(w.change_clocks.size(), 2u);
    EXPECT_EQ(w.change_clocks[0], 101 * kRetraceClocks + 5);
    EXPECT_EQ(w.change_clocks[1], 400 * kRetraceClocks + 5) << "a clear to black starts the change";
    ASSERT_EQ(w.pictures.size(), 2u);
    EXPECT_TRUE(w.pictures[0] == red);
    EXPECT_TRUE(w.pictures[1] == blue);
}

TEST(Timeline, MarksEachChangeAtItsTimeOverTheWaveform) {
    // Ten seconds: silence for the first half, a full-scale square after.
    front::TimelineInput in;
    in.audio_rate_hz = 1000;
    in.duration_s = 10;
    std::vector<int16_t> audio(2 * 10000, 0);
    for (size_t i = 5000; i < 10000; ++i) audio[2 * i] = audio[2 * i + 1] = (i / 10) % 2 ? 30000 : -30000;
    front::wave_envelope_push(in.wave, audio.data(), 10000);
    in.change_seconds = {2.5, 7.5};
    const int width = 420;  // 400 columns of plot
    const front::RgbImage img = front::timeline_render(in, width);
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, front::kTimelineHeight);
    auto at = [&](int x, int y) { return &img.rgb[(static_cast<size_t>(y) * width + x) * 3]; };
    const uint8_t* background = at(0, img.height - 1);
    auto painted = [&](int x, int y) { return !std::equal(background, background + 3, at(x, y)); };
    const int near_top = front::kTimelineWaveTop - 4;  // between the thumbnails and the wave
    // Markers: columns 100 and 300 of the plot; nothing in between at that height.
    for (int col : {100, 300}) EXPECT_TRUE(painted(front::kTimelineMargin + col, near_top)) << col;
    for (int col : {50, 150, 250, 350}) EXPECT_FALSE(painted(front::kTimelineMargin + col, near_top)) << col;
    // The loud half fills the wave band's height, the silent half leaves it empty.
    EXPECT_TRUE(painted(front::kTimelineMargin + 250, front::kTimelineWaveTop + 20));
    EXPECT_TRUE(painted(front::kTimelineMargin + 250, front::kTimelineWaveTop + front::kTimelineWaveHeight - 20));
    EXPECT_FALSE(painted(front::kTimelineMargin + 150, front::kTimelineWaveTop + 20));
    EXPECT_EQ(front::timeline_column(7.5, 10, 400), 300);
    EXPECT_EQ(front::timeline_column(99, 10, 400), 399);
}

// However long the sound, the envelope keeps at most its capacity of bins,
// and each bin holds the true extremes of the frames it covers.
TEST(Timeline, WaveEnvelopeStaysWithinItsBinsAndKeepsTheExtremes) {
    for (const size_t frames : {size_t{7}, size_t{1000}, size_t{4099}}) {
        front::WaveEnvelope wave;
        wave.capacity_bins = 16;
        std::vector<int16_t> stereo;
        std::vector<int> mono;
        uint32_t seed = 12345;
        for (size_t i = 0; i < frames; ++i) {
            seed = seed * 1103515245 + 12345;
            const int16_t left = int16_t(seed >> 16), right = int16_t(seed >> 8);
            stereo.insert(stereo.end(), {left, right});
            mono.push_back((left + right) / 2);
        }
        // In uneven pieces, as the resampler hands them over.
        for (size_t at = 0; at < frames;) {
            const size_t n = std::min(frames - at, size_t{1} + at % 13);
            front::wave_envelope_push(wave, stereo.data() + 2 * at, n);
            at += n;
        }
        ASSERT_LT(wave.lo.size(), wave.capacity_bins) << frames;
        EXPECT_EQ(wave.frames, frames);
        EXPECT_EQ(wave.lo.size() * wave.frames_per_bin + wave.part_frames, frames);
        for (size_t bin = 0; bin <= wave.lo.size(); ++bin) {
            const size_t from = bin * wave.frames_per_bin;
            const size_t to = std::min(frames, from + wave.frames_per_bin);
            if (from >= to) break;
            const auto [lo, hi] = std::minmax_element(mono.begin() + long(from), mono.begin() + long(to));
            EXPECT_EQ(bin < wave.lo.size() ? wave.lo[bin] : wave.part_lo, *lo) << frames << " bin " << bin;
            EXPECT_EQ(bin < wave.hi.size() ? wave.hi[bin] : wave.part_hi, *hi) << frames << " bin " << bin;
        }
        int peak = 1;
        for (int m : mono) peak = std::max(peak, std::abs(m));
        EXPECT_EQ(wave.peak, peak);
    }
}

TEST(Timeline, ThumbnailShowsThePicture) {
    std::vector<std::vector<uint8_t>> pictures = {filled(10, 250, 20)};
    front::TimelineInput in;
    in.duration_s = 4;
    in.change_seconds = {2};
    in.pictures = &pictures;
    const front::RgbImage img = front::timeline_render(in, 220);
    const int cx = front::kTimelineMargin + 100, cy = front::kTimelineMargin + front::kThumbHeight / 2;
    const uint8_t* p = &img.rgb[(static_cast<size_t>(cy) * 220 + cx) * 3];
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 250);
    EXPECT_EQ(p[2], 20);
}

}  // namespace
