// A headless run's outputs fed with made-up frames and card sound: sound
// from power-on to exit (silence without a card), frame files per change.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <vector>

#include "host/front/av_timing.h"
#include "host/front/record_session.h"
#include "tests/front/media_probe.h"

namespace {

namespace fs = std::filesystem;

// PIT clocks per retrace, rounded down: 188580000 / 11077.
constexpr pc::Clock kRetraceClocks = 17024;
// 1 s of virtual time is 315000000 / 264 = 1193181.8 clocks.
constexpr pc::Clock clock_at_seconds(double s) { return static_cast<pc::Clock>(s * 315000000 / 264); }

fs::path scratch(const char* name) {
    const fs::path dir = fs::temp_directory_path() / ("front_session_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir / name;
}

TEST(FrameFileName, VirtualTimeInSecondsAndMicroseconds) {
    struct Case {
        pc::Clock clock;
        const char* name;
    };
    // 39375 clocks are exactly 33 ms (39375 * 264 / 315000000 s).
    const Case cases[] = {{0, "000000.000000.png"},
                          {1, "000000.000000.png"},          // 0.838 us
                          {1193181, "000000.999999.png"},    // 999999.8 us
                          {1193182, "000001.000000.png"},
                          {39375 * 374, "000012.342000.png"},
                          {39375 * 30303, "000999.999000.png"}};
    for (const Case& c : cases) EXPECT_EQ(front::frame_file_name(c.clock), c.name) << c.clock;
}

struct PadCase {
    bool card_present;
    uint32_t voices;         // card rate 617400 / voices
    double card_seconds;     // sound the card delivers from power-on
    double end_seconds;      // when the program exits
};

class RecordSessionSound : public ::testing::TestWithParam<PadCase> {};

TEST_P(RecordSessionSound, CoversPowerOnToExit) {
    const PadCase c = GetParam();
    const fs::path path = scratch("sound.wav");
    std::string error;
    front::RecordSessionPtr s = front::record_session_open({path.string(), "", 320, 240, c.card_present, false}, error);
    ASSERT_TRUE(s) << error;
    const double card_rate = 617400.0 / c.voices;
    const size_t card_frames = static_cast<size_t>(c.card_seconds * card_rate);
    std::vector<int16_t> tone(card_frames * 2);
    for (size_t i = 0; i < card_frames; ++i) {
        tone[2 * i] = tone[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 300 * i / card_rate));
    }
    const pc::Clock end = clock_at_seconds(c.end_seconds);
    std::vector<uint8_t> screen(pc::kScreenRgbBytes, 7);
    size_t sent = 0;
    for (pc::Clock t = kRetraceClocks / 2; t < end; t += kRetraceClocks) {
        pc::Frame f;
        f.rgb = screen.data();
        f.clock = t;
        front::record_session_frame(*s, f);
        const size_t due = std::min(card_frames, static_cast<size_t>(front::clock_to_seconds(t) * card_rate));
        if (due > sent) {
            front::record_session_audio(*s, pc::AudioBlock{tone.data() + 2 * sent, due - sent, c.voices, t});
            sent = due;
        }
    }
    ASSERT_TRUE(front::record_session_finish(*s, end, error)) << error;
    const front_test::ProbedFile file = front_test::probe_file(path.string(), false, true);
    const front_test::ProbedStream* audio = front_test::probed_stream(file, false);
    ASSERT_NE(audio, nullptr);
    // The track lasts exactly to the exit: floor(end * 264 * 44100 / 315000000).
    EXPECT_EQ(audio->frames, end * 264 * 44100 / 315000000);
    // Sound where the card gave it, silence after.
    const size_t sound_end = static_cast<size_t>(std::min(c.card_seconds, c.end_seconds) * 44100);
    int peak_sound = 0, peak_after = 0;
    for (size_t i = 0; i < file.audio.size() / 2; ++i) {
        int& peak = i + 50 < sound_end ? peak_sound : (i > sound_end + 50 ? peak_after : peak_sound);
        peak = std::max(peak, std::abs(int{file.audio[2 * i]}));
    }
    EXPECT_EQ(peak_after, 0);
    if (c.card_seconds > 0) {
        EXPECT_NEAR(peak_sound, 9000, 200);
    }
    fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Cards, RecordSessionSound,
                         ::testing::Values(PadCase{false, 14, 0.0, 1.7},    // --no-gus: silence only
                                           PadCase{true, 14, 1.0, 1.5},     // card rate = file rate
                                           PadCase{true, 32, 1.0, 1.5},     // 19293.75 Hz, resampled
                                           PadCase{true, 32, 1.2, 1.2}));   // sound to the very end

TEST(RecordSessionFrames, OnePngPerScreenChangeNamedByItsTime) {
    const fs::path dir = scratch("frames");
    fs::remove_all(dir);
    std::string error;
    front::RecordSessionPtr s = front::record_session_open({"", dir.string(), 320, 240, true, false}, error);
    ASSERT_TRUE(s) << error;
    std::vector<uint8_t> a(pc::kScreenRgbBytes, 0), b = a;
    b[3 * (199 * 320 + 319) + 1] = 255;   // one green pixel, bottom right
    // retrace: screen a a b b a (text) ; a change at 2 and 4, text mode at 5 shows black.
    const std::vector<const std::vector<uint8_t>*> seq = {&a, &a, &b, &b, &a, &b};
    for (size_t i = 0; i < seq.size(); ++i) {
        pc::Frame f;
        f.rgb = seq[i]->data();
        f.clock = 39375 * static_cast<pc::Clock>(i + 1);   // 33 ms apart
        f.text_mode = i == 5;
        front::record_session_frame(*s, f);
    }
    ASSERT_TRUE(front::record_session_finish(*s, 39375 * 7, error)) << error;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    // Frame 5 (text mode) is black, which equals a: no new file.
    EXPECT_EQ(names, (std::set<std::string>{"000000.033000.png", "000000.099000.png", "000000.165000.png"}));
    const front_test::ProbedFile png = front_test::probe_file((dir / "000000.099000.png").string(), true, false);
    ASSERT_EQ(png.video_rgb.size(), 1u);
    EXPECT_TRUE(png.video_rgb[0] == b);
    fs::remove_all(dir.parent_path());
}

}  // namespace

namespace {

// Top-level MP4 boxes in file order.
std::vector<std::string> mp4_boxes(const fs::path& path) {
    std::vector<std::string> names;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return names;
    uint8_t head[8];
    while (std::fread(head, 1, 8, f) == 8) {
        const uint64_t size = uint64_t{head[0]} << 24 | head[1] << 16 | head[2] << 8 | head[3];
        names.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        if (size < 8 || std::fseek(f, static_cast<long>(size - 8), SEEK_CUR) != 0) break;
    }
    std::fclose(f);
    return names;
}

}  // namespace

// Video holds a frame per screen change (a keyframe) and one a second
// between, each at its retrace; the index is at the front of the file.
TEST(RecordSessionVideo, ChangedFramesOnlyTimedByTheirRetraces) {
    const fs::path path = scratch("vfr.mp4");
    std::string error;
    front::RecordSessionPtr s = front::record_session_open({path.string(), "", 320, 240, false, false}, error);
    ASSERT_TRUE(s) << error;
    std::vector<uint8_t> a(pc::kScreenRgbBytes, 0), b(pc::kScreenRgbBytes, 200);
    // Retrace clocks exact to the retrace index the session rounds to.
    auto retrace_clock = [](int k) { return static_cast<pc::Clock>((k * 188580000LL + 11076) / 11077); };
    constexpr int kRetraces = 300;
    for (int k = 0; k < kRetraces; ++k) {
        pc::Frame f;
        f.rgb = (k >= 100 && k < 103) || k >= 250 ? b.data() : a.data();
        f.clock = retrace_clock(k);
        f.number = static_cast<uint64_t>(k);
        front::record_session_frame(*s, f);
    }
    ASSERT_TRUE(front::record_session_finish(*s, retrace_clock(kRetraces), error)) << error;
    const front_test::ProbedFile file = front_test::probe_file(path.string(), true, false);
    ASSERT_TRUE(file.opened);
    // Changes at 0, 100, 103 and 250; repeats 71 retraces after the last
    // frame; the last picture again at the end.
    const std::vector<int> retraces = {0, 71, 100, 103, 174, 245, 250, 300};
    const std::vector<bool> keys = {true, false, true, true, false, false, true, false};
    ASSERT_EQ(file.video_seconds.size(), retraces.size());
    const double period_s = 359200 / 25175000.0;
    for (size_t i = 0; i < retraces.size(); ++i) {
        EXPECT_NEAR(file.video_seconds[i] - file.video_seconds[0], retraces[i] * period_s, 1e-4) << i;
        EXPECT_EQ(file.video_keyframes[i], keys[i]) << i;
        // The colours survive the conversion to 4:2:0 and back.
        const uint8_t* centre = &file.video_rgb[i][(120 * 320 + 160) * 3];
        const int want = (retraces[i] >= 100 && retraces[i] < 103) || retraces[i] >= 250 ? 200 : 0;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(centre[ch], want, 3) << i;
    }
    const std::vector<std::string> boxes = mp4_boxes(path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index is not at the front";
    fs::remove(path);
}
