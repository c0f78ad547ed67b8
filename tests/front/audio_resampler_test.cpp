// The card-rate converter: exact pass-through where the rates agree, the
// right length and pitch where they do not, across voice-count changes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/front/audio_resampler.h"

namespace {

// Sends stereo sine waves through the resampler in several pushes, flushes it, and judges the
// collected output by its length, pitch and level. The input rate is not passed directly: it is
// 617400 Hz divided by the voice count given with each push. All pushes append to one output
// vector, and the flush must come before the length is checked. The right channel has half the
// left's amplitude, so swapped channels show.
std::vector<int16_t> tone(size_t frames, double hz, double rate_hz) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * hz * static_cast<double>(i) / rate_hz);
        s[2 * i] = static_cast<int16_t>(std::lround(10000 * v));
        s[2 * i + 1] = static_cast<int16_t>(std::lround(5000 * v));
    }
    return s;
}

// Rising zero crossings of the left channel per second, over the middle half.
double left_pitch_hz(const std::vector<int16_t>& s, double rate_hz) {
    // Staying in the middle half keeps the start and end of the signal, where a filter has no
    // neighbours to work on, out of the measurement.
    const size_t frames = s.size() / 2, from = frames / 4, to = 3 * frames / 4;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. At least two are needed, or the division is by zero. Half
    // a second at 44100 Hz spans some 22050 frames, so one frame of error moves 1000 Hz by only
    // about 0.05 Hz.
    return (crossings - 1) * rate_hz / static_cast<double>(last - first);
}

TEST(AudioResampler, PassesThroughWhenTheRatesAgree) {
    // 617400 / 14 voices = 44100 exactly; 617400 / 7 = 88200.
    for (const auto& [voices, out_rate] : {std::pair{14u, 44100}, {7u, 88200}}) {
        front::AudioResamplerPtr r = front::resampler_create(out_rate);
        const std::vector<int16_t> in = tone(5000, 440, out_rate);
        std::vector<int16_t> out;
        ASSERT_TRUE(front::resampler_push(*r, in.data(), 3000, voices, out));
        // Counts are in frames but the pointer moves in samples, two to a frame: 3000 frames on is
        // 6000 samples.
        ASSERT_TRUE(front::resampler_push(*r, in.data() + 6000, 2000, voices, out));
        front::resampler_flush(*r, out);
        EXPECT_TRUE(out == in) << voices;
    }
}

struct RateCase {
    uint32_t voices;
    int out_rate_hz;
};

class AudioResamplerRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(AudioResamplerRates, KeepsLengthAndPitch) {
    const RateCase c = GetParam();
    const double in_rate = 617400.0 / c.voices;
    const size_t in_frames = static_cast<size_t>(in_rate);  // one second
    const std::vector<int16_t> in = tone(in_frames, 1000, in_rate);
    front::AudioResamplerPtr r = front::resampler_create(c.out_rate_hz);
    std::vector<int16_t> out;
    for (size_t at = 0; at < in_frames; at += 1234) {
        // Blocks of 1234 frames make the converter carry its state from push to push; the last is
        // shorter, 783 frames out of 19293.
        const size_t n = std::min<size_t>(1234, in_frames - at);
        ASSERT_TRUE(front::resampler_push(*r, in.data() + at * 2, n, c.voices, out));
    }
    front::resampler_flush(*r, out);
    // Worked from the whole frames really sent: 32 voices give 19293 frames, not 19293.75, so
    // 44098.3 are expected at 44100 Hz.
    const double expected = in_frames * c.out_rate_hz / in_rate;
    EXPECT_NEAR(static_cast<double>(out.size() / 2), expected, 2.0);
    EXPECT_NEAR(left_pitch_hz(out, c.out_rate_hz), 1000.0, 1.0);
    // The level survives (no gain or channel mix-up).
    int16_t peak_l = 0, peak_r = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        peak_l = std::max(peak_l, out[i]);
        peak_r = std::max(peak_r, out[i + 1]);
    }
    EXPECT_NEAR(peak_l, 10000, 300);
    EXPECT_NEAR(peak_r, 5000, 150);
}

// In all four cases the input rate is below the output rate, so none is a plain pass-through.
INSTANTIATE_TEST_SUITE_P(CardRates, AudioResamplerRates,
                         ::testing::Values(RateCase{32, 44100},   // 19293.75 Hz
                                           RateCase{20, 44100},   // 30870 Hz
                                           RateCase{14, 48000},   // 44100 Hz
                                           RateCase{32, 48000}));

TEST(AudioResampler, VoiceCountChangeKeepsEveryFrame) {
    // Half a second at 14 voices (44100 Hz), then half a second at 28 (22050 Hz).
    front::AudioResamplerPtr r = front::resampler_create(44100);
    const std::vector<int16_t> a = tone(22050, 500, 44100), b = tone(11025, 500, 22050);
    std::vector<int16_t> out;
    ASSERT_TRUE(front::resampler_push(*r, a.data(), 22050, 14, out));
    // The rate changes without a flush in between, so frames still held from the first part must
    // not be lost.
    ASSERT_TRUE(front::resampler_push(*r, b.data(), 11025, 28, out));
    front::resampler_flush(*r, out);
    // The second part doubles in length: 22050 + 2 * 11025 = 44100.
    EXPECT_NEAR(static_cast<double>(out.size() / 2), 44100.0, 2.0);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), out.begin())) << "the 44100 Hz part must pass unchanged";
    // 44100 samples are 22050 stereo frames, so this measures only the part sent at 28 voices.
    EXPECT_NEAR(left_pitch_hz(std::vector<int16_t>(out.begin() + 44100, out.end()), 44100), 500.0, 1.0);
}

}  // namespace
