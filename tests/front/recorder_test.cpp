// The recorders on made-up screens and sound, read back with libavformat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "host/front/av_timing.h"
#include "host/front/picture_rect.h"
#include "host/front/recorder.h"
#include "tests/front/media_probe.h"

namespace {

namespace fs = std::filesystem;
using front_test::probe_file;
using front_test::probed_stream;

// A screen on which every pixel differs from its neighbours, shifted per frame.
std::vector<uint8_t> test_screen(int frame) {
    std::vector<uint8_t> rgb(front::kScreenWidth * front::kScreenHeight * 3);
    for (int y = 0; y < front::kScreenHeight; ++y) {
        for (int x = 0; x < front::kScreenWidth; ++x) {
            uint8_t* p = &rgb[(y * front::kScreenWidth + x) * 3];
            // Red jumps between 16 and 240 with each step in x, y or frame, so a blend of
            // side-by-side pixels gives a red that occurs nowhere on the screen. Green and blue
            // are ramps that wrap at 256 and tell rows and columns apart.
            const bool check = ((x + y + frame) & 1) != 0;
            p[0] = check ? 240 : 16;
            p[1] = static_cast<uint8_t>((y * 5 + frame) & 0xFF);
            p[2] = static_cast<uint8_t>((x * 3) & 0xFF);
        }
    }
    return rgb;
}

// Interleaved stereo. The right channel is inverted and quieter (peak 8000 against 12000), so
// swapped or mixed channels cannot pass for the original.
std::vector<int16_t> test_tone(size_t frames, double hz, int rate_hz) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * hz * static_cast<double>(i) / rate_hz);
        samples[2 * i] = static_cast<int16_t>(std::lround(12000 * v));
        samples[2 * i + 1] = static_cast<int16_t>(std::lround(-8000 * v));
    }
    return samples;
}

// The process id keeps concurrent runs apart. Tests in one process share the directory, and
// RecorderFailure expects to find it empty, so the others remove the files they make.
fs::path scratch_dir() {
    fs::path dir = fs::temp_directory_path() / ("front_recorder_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// One output type; the file name carries the extension and also supplies the test's name. A
// time_step_s of 0 asks for the exact frame rate and leaves only 1e-9 s of tolerance on frame
// times.
struct KindCase {
    const char* name;
    const char* video_codec;  // "" for audio-only files
    const char* audio_codec;
    bool lossless;
    double time_step_s;       // the container's timestamp resolution (Matroska: 1 ms)
};

class RecorderKinds : public ::testing::TestWithParam<KindCase> {};

// Writes interleaved video and sound, checks that the target appears only after recorder_finish,
// then decodes the file and compares codecs, counts, times and, for lossless kinds, the samples
// themselves.
TEST_P(RecorderKinds, WritesStreamsThatReadBack) {
    const KindCase& c = GetParam();
    const fs::path path = scratch_dir() / c.name;
    // 71 frames last 1.0130 s and the 44877 audio frames 1.0176 s, so the sound runs slightly
    // longer than the picture.
    constexpr int kFrames = 71;               // just over a second of retraces
    constexpr size_t kAudioFrames = 44100 + 777;
    std::string error;
    front::RecorderPtr rec = front::recorder_open({path.string(), 320, 240, 44100}, error);
    ASSERT_TRUE(rec) << error;
    const std::vector<int16_t> tone = test_tone(kAudioFrames, 441.0, 44100);
    // Audio arrives in uneven blocks, between the frames, as from the card.
    size_t sent = 0;
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<uint8_t> screen = test_screen(f);
        ASSERT_TRUE(front::recorder_write_video(*rec, screen.data(), f));
        // Block sizes cycle from 300 to 882. The 71 blocks add up to 41670 frames, which leaves
        // 3207 for the write after the loop.
        const size_t block = std::min<size_t>(kAudioFrames - sent, 300 + 97 * (f % 7));
        ASSERT_TRUE(front::recorder_write_audio(*rec, tone.data() + sent * 2, block));
        sent += block;
    }
    ASSERT_TRUE(front::recorder_write_audio(*rec, tone.data() + sent * 2, kAudioFrames - sent));
    EXPECT_FALSE(fs::exists(path)) << "visible before it is complete";
    EXPECT_TRUE(fs::exists(front::recorder_temp_path(*rec)));
    // Sharing the directory keeps the temporary on the target's file system, where a rename is
    // enough to put it in place.
    EXPECT_EQ(fs::path(front::recorder_temp_path(*rec)).parent_path(), path.parent_path());
    ASSERT_TRUE(front::recorder_finish(*rec)) << front::recorder_error(*rec);
    EXPECT_FALSE(fs::exists(front::recorder_temp_path(*rec)));

    const front_test::ProbedFile file = probe_file(path.string(), false, true);
    ASSERT_TRUE(file.opened);
    const front_test::ProbedStream* audio = probed_stream(file, false);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codec, c.audio_codec);
    EXPECT_EQ(audio->sample_rate, 44100);
    EXPECT_EQ(audio->channels, 2);
    const front_test::ProbedStream* video = probed_stream(file, true);
    if (*c.video_codec == 0) {
        EXPECT_EQ(video, nullptr);
        EXPECT_EQ(file.streams.size(), 1u);
    } else {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->codec, c.video_codec);
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 240);
        EXPECT_EQ(video->frames, kFrames);
        // 70.086 Hz: the 25.175 MHz dot clock over 800 x 449 dots.
        if (c.time_step_s == 0) {
            // Cross-multiplied in 64 bits, so any equivalent fraction passes without rounding and
            // the products do not overflow an int.
            EXPECT_EQ(int64_t{video->frame_rate_num} * 800 * 449, int64_t{video->frame_rate_den} * 25175000);
        }
        ASSERT_EQ(file.video_seconds.size(), size_t{kFrames});
        const double period_s = 359200 / 25175000.0;
        for (int f = 0; f < kFrames; ++f) {
            // Times are taken relative to the first frame, so a constant start offset does not
            // matter. Half a time step covers rounding: with 1 ms steps frame 1, due at 14.268 ms,
            // is stored as 14 ms and is off by 0.268 ms.
            ASSERT_NEAR(file.video_seconds[f] - file.video_seconds[0], f * period_s, c.time_step_s / 2 + 1e-9) << f;
        }
    }
    const double audio_s = kAudioFrames / 44100.0;
    if (c.lossless) {
        // Lossless: the same samples, one for one.
        EXPECT_EQ(audio->frames, int64_t{kAudioFrames});
        ASSERT_EQ(file.audio.size(), tone.size());
        EXPECT_TRUE(file.audio == tone);
        // The longer track sets the file's duration, here the sound with 1.0176 s.
        EXPECT_NEAR(file.duration_s, std::max(audio_s, video ? kFrames * 359200 / 25175000.0 : 0.0), 0.03);
    } else {
        // AAC pads to whole 1024-sample frames.
        EXPECT_NEAR(static_cast<double>(audio->frames), double(kAudioFrames), 2048);
        EXPECT_NEAR(file.duration_s, audio_s, 0.05);
    }
    fs::remove(path);
}

// The name generator drops the leading "a.", giving the instances mp4, mkv, wav and flac. These
// must stay unique and free of punctuation for the test framework.
INSTANTIATE_TEST_SUITE_P(Kinds, RecorderKinds,
                         ::testing::Values(KindCase{"a.mp4", "h264", "aac", false, 0},
                                           KindCase{"a.mkv", "vp9", "flac", true, 0.001},
                                           KindCase{"a.wav", "", "pcm_s16le", true, 0},
                                           KindCase{"a.flac", "", "flac", true, 0}),
                         [](const auto& info) { return std::string(info.param.name).substr(2); });

// Lossless video: each VGA pixel becomes a sharp block of exactly its colour.
TEST(RecorderVideo, ScalesWithNearestNeighbour) {
    // The 320x200 screen grows by 3 across and 3.6 down, so block heights are uneven. Every output
    // pixel is first matched loosely, then four block centres are matched exactly.
    const fs::path path = scratch_dir() / "sharp.mkv";
    std::string error;
    front::RecorderPtr rec = front::recorder_open({path.string(), 960, 720, 44100}, error);
    ASSERT_TRUE(rec) << error;
    const std::vector<uint8_t> screen = test_screen(0);
    ASSERT_TRUE(front::recorder_write_video(*rec, screen.data(), 0));
    ASSERT_TRUE(front::recorder_finish(*rec));
    const front_test::ProbedFile file = probe_file(path.string(), true, false);
    ASSERT_EQ(file.video_rgb.size(), 1u);
    const std::vector<uint8_t>& out = file.video_rgb[0];
    int unmatched = 0;
    for (int oy = 0; oy < 720; ++oy) {
        for (int ox = 0; ox < 960; ++ox) {
            const uint8_t* p = &out[(oy * 960 + ox) * 3];
            // The source pixel under this one's centre, or a neighbour at a block edge.
            const int sx = (2 * ox + 1) * 320 / (2 * 960);
            const int sy = (2 * oy + 1) * 200 / (2 * 720);
            bool match = false;
            for (int dy = -1; dy <= 1 && !match; ++dy) {
                for (int dx = -1; dx <= 1 && !match; ++dx) {
                    // One pixel of slack allows for a scaler that rounds block edges differently.
                    // The clamp keeps the search on the screen at its borders.
                    const int x = std::clamp(sx + dx, 0, 319), y = std::clamp(sy + dy, 0, 199);
                    match = std::equal(p, p + 3, &screen[(y * 320 + x) * 3]);
                }
            }
            unmatched += !match;
        }
    }
    EXPECT_EQ(unmatched, 0) << "blended pixels: the scaling is not nearest-neighbour";
    // At block centres, exactly the source pixel.
    for (const auto& [sx, sy] : {std::pair{0, 0}, {319, 199}, {160, 100}, {17, 143}}) {
        // The middle one of the block's three columns, and the row at the middle of its 3.6 rows:
        // source row 199 gives 199.5 * 3.6 = 718.2, row 718.
        const int ox = sx * 3 + 1, oy = static_cast<int>((sy + 0.5) * 3.6);
        EXPECT_TRUE(std::equal(&out[(oy * 960 + ox) * 3], &out[(oy * 960 + ox) * 3] + 3, &screen[(sy * 320 + sx) * 3]))
            << sx << "," << sy;
    }
    fs::remove(path);
}

// Sizes that are not 4:3 get black bars, as the window does: the picture
// keeps its shape and its sharp blocks.
TEST(RecorderVideo, LetterboxesOtherShapes) {
    struct Case {
        int width, height;
        front::PictureRect picture;
    };
    // The picture is the largest 4:3 rectangle, centred: 320x240 in 640x240 leaves (640 - 320) / 2
    // = 160 on each side, and in 320x400 it leaves (400 - 240) / 2 = 80 above and below.
    const Case cases[] = {{640, 240, {160, 0, 320, 240}},   // wide: bars left and right
                          {320, 400, {0, 80, 320, 240}}};   // tall: bars above and below
    const std::vector<uint8_t> screen = test_screen(0);
    for (const Case& c : cases) {
        const fs::path path = scratch_dir() / "boxed.mkv";
        std::string error;
        front::RecorderPtr rec = front::recorder_open({path.string(), c.width, c.height, 44100}, error);
        ASSERT_TRUE(rec) << error;
        ASSERT_TRUE(front::recorder_write_video(*rec, screen.data(), 0, true));
        ASSERT_TRUE(front::recorder_finish(*rec));
        const front_test::ProbedFile file = probe_file(path.string(), true, false);
        ASSERT_EQ(file.video_rgb.size(), 1u);
        const std::vector<uint8_t>& out = file.video_rgb[0];
        int wrong_bar = 0, wrong_picture = 0;
        for (int oy = 0; oy < c.height; ++oy) {
            for (int ox = 0; ox < c.width; ++ox) {
                const uint8_t* p = &out[(static_cast<size_t>(oy) * c.width + ox) * 3];
                // Position inside the picture; negative or past its size means the pixel lies in a
                // bar, which must be pure black.
                const int px = ox - c.picture.x, py = oy - c.picture.y;
                if (px < 0 || py < 0 || px >= c.picture.width || py >= c.picture.height) {
                    wrong_bar += p[0] != 0 || p[1] != 0 || p[2] != 0;
                    continue;
                }
                // No slack here, unlike in the test above. Columns map one to one and six output
                // rows cover five source rows: rows 2 and 3 both show source row 2. The odd
                // numerator means no centre falls exactly between two source rows.
                const int sx = (2 * px + 1) * 320 / (2 * c.picture.width);
                const int sy = (2 * py + 1) * 200 / (2 * c.picture.height);
                wrong_picture += !std::equal(p, p + 3, &screen[(sy * 320 + sx) * 3]);
            }
        }
        EXPECT_EQ(wrong_bar, 0) << c.width << "x" << c.height;
        EXPECT_EQ(wrong_picture, 0) << c.width << "x" << c.height;
        fs::remove(path);
    }
}

// Sound with the things an encoder decides on: notes of changing pitch,
// clicks and noise bursts (short windows), a gap of silence.
std::vector<int16_t> test_music(size_t frames, int rate_hz) {
    std::vector<int16_t> s(frames * 2);
    // A fixed seed makes the noise, and so the measured energies, the same on every run.
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        const int note = static_cast<int>(t * 5);
        // The pitch changes five times a second, stepping 7 semitones up and wrapping within an
        // octave above 220 Hz: note 1 is about 329.6 Hz, note 2 is 2 semitones up.
        const double hz = 220.0 * std::pow(2.0, (note * 7 % 12) / 12.0);
        double v = 0.3 * std::sin(2 * M_PI * hz * t) + 0.15 * std::sin(2 * M_PI * 2.01 * hz * t);
        noise = noise * 1664525u + 1013904223u;
        const double burst = std::fmod(t, 0.7) < 0.02 ? 0.4 : 0.0;
        // The upper 24 bits scale to 0..1 and are centred on zero, so a burst adds at most 0.2
        // either way, for 20 ms in every 0.7 s. With the two sines the sum stays within 0.65, or
        // 13000 after scaling, well inside int16.
        v += burst * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
        // Comes after the burst so that the last 0.4 s of every 3 s is fully silent. The noise
        // generator still advances through the gap.
        if (std::fmod(t, 3.0) > 2.6) v = 0;
        s[2 * i] = static_cast<int16_t>(std::lround(20000 * v));
        s[2 * i + 1] = static_cast<int16_t>(std::lround(-15000 * v));
    }
    return s;
}

// Sum of squared differences over the values from (inclusive) to to (exclusive), counting both
// channels. Both vectors need at least to values. Against a vector of zeros it gives the energy of
// a itself.
double energy(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; ++i) e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return e;
}

// The MP4's sound in chunks encoded side by side decodes as one encoder's
// does, to within the codec's own noise: overall and around every seam.
TEST(RecorderAac, ChunksJoinWithinTheCodecsNoise) {
    constexpr int kRate = 44100;
    constexpr int kChunkFrames = 16;                    // a seam every 0.37 s
    constexpr size_t kFrames = size_t{kRate} * 9 + 555;
    const std::vector<int16_t> music = test_music(kFrames, kRate);
    std::vector<int16_t> decoded[2];
    // The first pass encodes with chunk size 0 as the reference, the second with 16-frame chunks;
    // the input and everything else are the same, so differences come from the chunking.
    for (int chunked = 0; chunked < 2; ++chunked) {
        const fs::path path = scratch_dir() / (chunked ? "chunked.mp4" : "whole.mp4");
        std::string error;
        front::RecorderPtr rec = front::recorder_open({path.string(), 320, 240, kRate, 2, chunked ? kChunkFrames : 0}, error);
        ASSERT_TRUE(rec) << error;
        const std::vector<uint8_t> screen = test_screen(0);
        ASSERT_TRUE(front::recorder_write_video(*rec, screen.data(), 0, true));
        // 3001 is odd, so the blocks do not line up with 1024-sample AAC frames. The last block is
        // cut to the 1323 frames that remain.
        for (size_t at = 0; at < kFrames; at += 3001) {
            ASSERT_TRUE(front::recorder_write_audio(*rec, music.data() + 2 * at, std::min<size_t>(3001, kFrames - at)));
        }
        ASSERT_TRUE(front::recorder_finish(*rec)) << front::recorder_error(*rec);
        decoded[chunked] = probe_file(path.string(), false, true).audio;
        fs::remove(path);
    }
    const std::vector<int16_t>& whole = decoded[0];
    const std::vector<int16_t>& chunks = decoded[1];
    ASSERT_EQ(chunks.size(), whole.size());
    // The energy sums below read music.size() values from each decoded track, so neither may be
    // shorter.
    ASSERT_GE(whole.size(), music.size());
    const size_t n = music.size();  // samples, both channels
    const double signal = energy(music, std::vector<int16_t>(n, 0), 0, n);
    const double noise_whole = energy(whole, music, 0, n), noise_chunks = energy(chunks, music, 0, n);
    // In step with the input and well above the noise (else nothing below means anything).
    ASSERT_GT(10 * std::log10(signal / noise_whole), 20.0);
    // Within 1 dB either way, so the chunked noise energy is about 0.79 to 1.26 times the
    // reference.
    EXPECT_NEAR(10 * std::log10(noise_chunks / noise_whole), 0.0, 1.0);
    // Around each seam (two AAC frames either side) no more noise than one
    // encoder makes there, give or take what two encoders' noise may differ by.
    constexpr size_t kSeamSamples = kChunkFrames * 1024 * 2, kAround = 2048 * 2;
    int seams = 0;
    // The bound keeps the whole window inside the input. With 794910 values, 24 seams fit, which
    // the final count guards against dropping to nearly none.
    for (size_t seam = kSeamSamples; seam + kAround < n; seam += kSeamSamples, ++seams) {
        const double here_whole = energy(whole, music, seam - kAround, seam + kAround);
        const double here_chunks = energy(chunks, music, seam - kAround, seam + kAround);
        // Four times the energy is 6 dB. The constant adds a mean squared error of 2 per value
        // over the 8192 values, so a near-silent window, where the reference noise is close to
        // zero, does not fail on the ratio alone.
        EXPECT_LE(here_chunks, 4 * here_whole + kAround * 4.0) << "seam at sample " << seam / 2;
    }
    EXPECT_GE(seams, 20);
}

TEST(RecorderFailure, LeavesNoFile) {
    const fs::path dir = scratch_dir();
    std::string error;
    // Abandoned half way: the temporary goes, the target never appears.
    {
        // The inner block ends the recorder's life without recorder_finish, so its destruction has
        // to remove the temporary before the directory is checked.
        front::RecorderPtr rec = front::recorder_open({(dir / "half.mp4").string(), 320, 240, 44100}, error);
        ASSERT_TRUE(rec) << error;
        const std::vector<uint8_t> screen = test_screen(0);
        ASSERT_TRUE(front::recorder_write_video(*rec, screen.data(), 0));
        ASSERT_TRUE(fs::exists(front::recorder_temp_path(*rec)));
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "something was left behind";
    // Unwritable places and unknown types fail at open, with a reason.
    for (const fs::path& bad : {dir / "missing" / "x.mkv", dir / "x.avi", dir / "noextension"}) {
        // Cleared on each round, so a reason left by the previous failure cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(front::recorder_open({bad.string(), 320, 240, 44100}, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A failed open must not leave a temporary behind either.
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

}  // namespace
