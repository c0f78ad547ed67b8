// The web page's run in slices against a plain run of the same show: the
// slices join into the same sound, a seek lands on the very frames a plain
// run has there, and only changed screens are handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "slideshow/slideshow.h"
#include "web/web_session.h"
#include "web/web_song.h"

namespace {

constexpr double kPitHz = 315000000.0 / 264;
constexpr size_t kScreenBytes = pc::kScreenRgbBytes;

pc::Clock seconds_to_clock(double s) { return static_cast<pc::Clock>(s * kPitHz); }

// The show on a PC run straight through, for the first 14 s.
struct PlainRun {
    std::vector<int16_t> audio;
    std::vector<pc::Clock> screen_clocks;  // retraces whose screen differs from the one before
    std::vector<std::vector<uint8_t>> screens;
};

const PlainRun& plain_run() {
    static const PlainRun run = [] {
        PlainRun r;
        auto machine = pc::pc_create(pc::Config{});
        pc::pc_attach_audio_sink(*machine, [&](const pc::AudioBlock& b) {
            r.audio.insert(r.audio.end(), b.samples, b.samples + 2 * b.frames);
        });
        pc::pc_attach_frame_sink(*machine, [&](const pc::Frame& f) {
            const uint8_t* rgb = pc::frame_rgb(f);
            if (!r.screens.empty() && std::memcmp(r.screens.back().data(), rgb, kScreenBytes) == 0) return;
            r.screens.emplace_back(rgb, rgb + kScreenBytes);
            r.screen_clocks.push_back(f.clock);
        });
        pc::pc_run(*machine, slideshow_main, seconds_to_clock(14));
        return r;
    }();
    return run;
}

// What a session handed out, slice by slice.
struct Recorded {
    std::vector<size_t> slice_frames;
    std::vector<bool> slice_landed;
    std::vector<int16_t> audio;  // all slices joined
    std::vector<web::Screen> screens;
    uint64_t first_frame = 0;
};

void take(web::Session& s, Recorded& r) {
    r.slice_frames.push_back(s.slice.audio.size() / 2);
    r.slice_landed.push_back(s.landed);
    r.audio.insert(r.audio.end(), s.slice.audio.begin(), s.slice.audio.end());
    r.screens.insert(r.screens.end(), s.slice.screens.begin(), s.slice.screens.end());
    web::session_take_slice(s);
}

// Runs the show in slices from power-on, seeking to seek_s, and gives the
// run up once it is past give_up_s.
Recorded run_session(double seek_s, double give_up_s, size_t goal_frames) {
    web::Session s;
    Recorded r;
    double host_ms = 0;
    s.config = pc::Config{};
    s.entry = slideshow_main;
    s.seek_clock = seconds_to_clock(seek_s);
    s.goal_frames = goal_frames;
    // Each look at the host's clock is 10 ms later, so that a replay hands
    // out its empty slices now and then as in a browser.
    s.host_ms = [&] { return host_ms += 10; };
    s.suspend = [&] {
        const pc::Clock clock = s.slice.clock;
        take(s, r);
        if (clock >= seconds_to_clock(give_up_s)) s.abandon = true;
    };
    web::session_run(s);
    take(s, r);
    r.first_frame = s.first_frame;
    EXPECT_TRUE(s.finished);
    EXPECT_TRUE(s.result.stopped);
    return r;
}

bool same_samples(const std::vector<int16_t>& part, const std::vector<int16_t>& whole, uint64_t first_frame) {
    if (whole.size() < 2 * first_frame + part.size()) return false;
    return std::equal(part.begin(), part.end(), whole.begin() + std::ptrdiff_t(2 * first_frame));
}

TEST(WebSession, SlicesJoinIntoThePlainRunsSound) {
    const PlainRun& plain = plain_run();
    const Recorded r = run_session(0, 11, 4096);
    ASSERT_GT(r.audio.size(), size_t(2 * 44100 * 11));
    EXPECT_EQ(r.first_frame, 0u);
    EXPECT_TRUE(same_samples(r.audio, plain.audio, 0));
    // Every slice handed out mid-run is full; only the last may be short.
    for (size_t i = 0; i + 1 < r.slice_frames.size(); ++i) EXPECT_GE(r.slice_frames[i], 4096u) << "slice " << i;
}

TEST(WebSession, OnlyChangedScreensAreHandedOut) {
    const PlainRun& plain = plain_run();
    const Recorded r = run_session(0, 11, 4096);
    // Mode 13h's black, picture 0, then a clear and a picture at 5.25 s and 10.34 s.
    ASSERT_EQ(r.screens.size(), 6u);
    for (size_t i = 0; i < r.screens.size(); ++i) {
        ASSERT_LT(i, plain.screens.size());
        EXPECT_EQ(r.screens[i].clock, plain.screen_clocks[i]) << "screen " << i;
        EXPECT_TRUE(r.screens[i].rgb == plain.screens[i]) << "screen " << i;
    }
}

TEST(WebSession, SeekLandsOnThePlainRunsFramesAndScreen) {
    const PlainRun& plain = plain_run();
    for (double seek_s : {0.5, 5.3, 7.25, 10.36}) {
        const Recorded r = run_session(seek_s, seek_s + 2, 4096);
        SCOPED_TRACE(seek_s);
        // The first frame handed out is the first due at the seek clock.
        EXPECT_NEAR(double(r.first_frame), seek_s * 617400.0 / 14, 1.0);
        EXPECT_TRUE(same_samples(r.audio, plain.audio, r.first_frame));
        EXPECT_GT(r.audio.size(), size_t(2 * 44100));
        // Nothing is heard before the run has landed.
        for (size_t i = 0; i < r.slice_frames.size(); ++i) {
            if (!r.slice_landed[i]) {
                EXPECT_EQ(r.slice_frames[i], 0u) << "slice " << i;
            }
        }
        // The screens start with the one standing at the seek clock.
        ASSERT_FALSE(r.screens.empty());
        const pc::Clock seek = seconds_to_clock(seek_s);
        size_t standing = 0;
        while (standing + 1 < plain.screen_clocks.size() && plain.screen_clocks[standing + 1] <= seek) ++standing;
        size_t first_after = 0;
        while (first_after < r.screens.size() && r.screens[first_after].clock <= seek) ++first_after;
        ASSERT_GT(first_after, 0u) << "no screen at or before the seek clock";
        EXPECT_TRUE(r.screens[first_after - 1].rgb == plain.screens[standing]);
    }
}

TEST(WebSession, FramesBeforeAClock) {
    // 14 voices: 14 x 3125 / 1617 = 27.06 clocks a frame.
    struct Case {
        size_t frames;
        pc::Clock end_clock;
        pc::Clock clock;
        uint32_t before;
    };
    const Case cases[] = {
        {630, 100000, 200000, 630},   // block over before the clock: all of it
        {630, 100000, 100000, 629},   // only the last frame is due at the clock
        {630, 100000, 100000 - 27, 629},  // the second last frame is due 27.06 clocks before the end
        {630, 100000, 100000 - 28, 628},  // 28 clocks back is still within the second last frame
        {630, 100000, 0, 0},          // clock before the block: none
        {0, 100000, 0, 0},
    };
    for (const Case& c : cases) {
        pc::AudioBlock block;
        block.frames = c.frames;
        block.active_voices = 14;
        block.end_clock = c.end_clock;
        EXPECT_EQ(web::frames_before(block, c.clock), c.before) << c.frames << " " << c.end_clock << " " << c.clock;
    }
}

}  // namespace

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

TEST(WebSong, SlicesJoinIntoTheSongsSoundWithItsRows) {
    const std::vector<uint8_t> module = read_file(std::string(SOURCE_DIR) + "/assets/song.mxm");
    ASSERT_FALSE(module.empty());
    std::vector<int16_t> whole;
    host::SongRunCallbacks plain;
    plain.audio = [&](const int16_t* samples, size_t frames, uint32_t) { whole.insert(whole.end(), samples, samples + 2 * frames); };
    plain.keep_going = [](pc::Clock song_clock) { return song_clock < pc::Clock(6 * kPitHz); };
    host::song_run(module, host::SongRunSettings{}, plain);

    web::SongSession s;
    std::string message;
    ASSERT_TRUE(web::song_session_load(s, "song.mxm", module, message)) << message;
    std::vector<int16_t> joined;
    std::vector<web::SongPoint> points;
    size_t slices = 0;
    const auto take = [&] {
        joined.insert(joined.end(), s.slice.audio.begin(), s.slice.audio.end());
        points.insert(points.end(), s.points.begin(), s.points.end());
        web::song_session_take_slice(s);
        ++slices;
    };
    s.goal_frames = 8192;
    s.suspend = [&] {
        take();
        if (s.song_frames >= 44100 * 6) s.abandon = true;
    };
    web::song_session_run(s);
    take();
    EXPECT_GT(slices, 20u);
    ASSERT_GE(whole.size(), joined.size() - 2 * 8192);
    EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + std::ptrdiff_t(std::min(joined.size(), whole.size())), whole.begin()));
    // Rows go forward with the song's clock; four channels.
    ASSERT_FALSE(points.empty());
    for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i].song_clock, points[i - 1].song_clock);
    EXPECT_EQ(points.front().channels.size(), 4u);
    EXPECT_GT(points.back().row + 64 * points.back().order, 40u);
}

// A song run from a seek clock hands out the plain run's frames from the
// first one due there; a measuring run hands out nothing and gives the
// plain run's length.
TEST(WebSong, SeekLandsOnThePlainRunsFramesAndMeasuringGivesItsLength) {
    const std::vector<uint8_t> module = read_file(std::string(SOURCE_DIR) + "/assets/song.mxm");
    std::vector<int16_t> whole;
    host::SongRunCallbacks plain;
    plain.audio = [&](const int16_t* samples, size_t frames, uint32_t) { whole.insert(whole.end(), samples, samples + 2 * frames); };
    const host::SongRunResult full = host::song_run(module, host::SongRunSettings{}, plain);
    ASSERT_TRUE(full.ok);

    web::SongSession s;
    std::string message;
    ASSERT_TRUE(web::song_session_load(s, "song.mxm", module, message)) << message;
    s.seek_clock = web::kMeasureOnly;
    size_t handed_out = 0;
    s.suspend = [&] { handed_out += s.slice.audio.size() + s.points.size(); web::song_session_take_slice(s); };
    web::song_session_run(s);
    EXPECT_EQ(handed_out + s.slice.audio.size() + s.points.size(), 0u);
    EXPECT_EQ(s.result.song_clocks, full.song_clocks);

    for (const double seconds : {0.5, 37.25}) {
        s.seek_clock = seconds_to_clock(seconds);
        std::vector<int16_t> joined;
        std::vector<web::SongPoint> points;
        s.suspend = [&] {
            joined.insert(joined.end(), s.slice.audio.begin(), s.slice.audio.end());
            points.insert(points.end(), s.points.begin(), s.points.end());
            web::song_session_take_slice(s);
            if (joined.size() >= 2 * 44100) s.abandon = true;
        };
        web::song_session_run(s);
        ASSERT_TRUE(s.landed);
        // 14 voices: 44100 frames a second, frame k due at k x 14 x 3125 / 1617 clocks.
        constexpr int64_t kClocksPer14 = 14 * pc::kGusClocksPerFramePerVoice;
        const uint64_t first = uint64_t((s.seek_clock * pc::kGusFrameDivisor + kClocksPer14 - 1) / kClocksPer14);
        EXPECT_EQ(s.first_frame, first) << seconds;
        ASSERT_GE(joined.size(), 2u * 44100);
        EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + 2 * 44100, whole.begin() + std::ptrdiff_t(2 * first))) << seconds;
        // The first tick handed out is the one standing at the seek clock.
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front().song_clock, s.seek_clock);
        EXPECT_GT(points[1].song_clock, s.seek_clock);
    }
}

// The card's voices kept for each tick: the frequency the player gave the
// channel's voice, the sample of the channel's instrument, and a scope
// that is not silent where the voice is heard.
TEST(WebSong, ViewVoicesAgreeWithThePlayersChannels) {
    const std::vector<uint8_t> module = read_file(std::string(SOURCE_DIR) + "/assets/song.mxm");
    web::SongSession s;
    std::string message;
    ASSERT_TRUE(web::song_session_load(s, "song.mxm", module, message)) << message;
    ASSERT_EQ(s.view.channels, 4u);
    ASSERT_FALSE(s.view.samples.empty());
    size_t voices_seen = 0, loud_scopes = 0;
    s.suspend = [&] {
        for (const web::SongPoint& p : s.points) {
            const web::TickVoices* kept = web::song_session_voices(s, p.tick);
            ASSERT_NE(kept, nullptr);
            for (const web::VoiceShot& v : kept->voices) {
                ASSERT_LT(v.number, p.channels.size());
                const host::SongChannel& c = p.channels[v.number];
                EXPECT_EQ(v.voice.frequency, c.frequency) << "tick " << p.tick << " voice " << int(v.number);
                ASSERT_GE(v.sample, 0) << "tick " << p.tick << " voice " << int(v.number);
                EXPECT_EQ(s.view.samples[size_t(v.sample)].instrument, c.instrument) << "tick " << p.tick;
                ++voices_seen;
                int peak = 0;
                for (int8_t x : v.scope) peak = std::max(peak, std::abs(int(x)));
                if (peak > 0) ++loud_scopes;
            }
        }
        web::song_session_take_slice(s);
        if (s.song_frames >= 44100 * 12) s.abandon = true;
    };
    web::song_session_run(s);
    EXPECT_GT(voices_seen, 300u);
    EXPECT_GT(loud_scopes, voices_seen / 2);
}

TEST(WebSong, RefusedFilesGetTheToolsSentence) {
    web::SongSession s;
    std::string message;
    const std::string text = "this is not a song at all";
    EXPECT_FALSE(web::song_session_load(s, "notes.mxm", std::vector<uint8_t>(text.begin(), text.end()), message));
    EXPECT_EQ(message, "notes.mxm: not an MXM module (it does not begin with the MXM magic)");
    std::vector<uint8_t> cut = read_file(std::string(SOURCE_DIR) + "/assets/song.mxm");
    cut.resize(300);
    EXPECT_FALSE(web::song_session_load(s, "cut.mxm", cut, message));
    EXPECT_EQ(message.rfind("cut.mxm: the module is 300 bytes", 0), 0u) << message;
}

}  // namespace
