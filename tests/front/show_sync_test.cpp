// The real show recorded headless and read back from the file: every
// picture change and the sound of the pattern start that carries it. The
// picture follows the tick that decodes row 0 within a retrace; that row's
// sound reaches the card one tick later, so the sound comes after the
// picture, by less than 35 ms, the same way for every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "host/front/front_run.h"
#include "slideshow/slideshow.h"
#include "tests/front/media_probe.h"
#include "tests/front/show_analysis.h"

namespace {

namespace fs = std::filesystem;
constexpr double kPitHz = 315000000.0 / 264;

struct Recorded {
    front::FrontResult result;
    front_test::ProbedFile file;
};

Recorded record_show(const char* name, bool card, std::optional<double> seconds) {
    const fs::path path = fs::temp_directory_path() / (std::to_string(getpid()) + name);
    pc::Config config;
    if (!card) config.gus_port.reset();
    auto machine = pc::pc_create(config);
    front::FrontOptions options;
    options.headless = true;
    options.record_path = path.string();
    options.width = 320;
    options.height = 240;
    std::optional<pc::Clock> limit;
    if (seconds) limit = static_cast<pc::Clock>(*seconds * kPitHz);
    Recorded r;
    r.result = front::front_run(*machine, card, slideshow_main, options, limit);
    r.file = front_test::probe_file(path.string(), true, true);
    fs::remove(path);
    return r;
}

bool silent_around(const std::vector<int16_t>& audio, double t) {
    const size_t from = static_cast<size_t>(std::max(0.0, t - 0.02) * 44100) * 2;
    const size_t to = std::min(audio.size(), static_cast<size_t>((t + 0.08) * 44100) * 2);
    return std::all_of(audio.begin() + static_cast<long>(from), audio.begin() + static_cast<long>(to),
                       [](int16_t v) { return v == 0; });
}

// Every change either brings its sound 0..35 ms after the picture or falls
// where the song is still silent (its first pattern starts without notes).
// Returns the offsets of those with sound.
std::vector<double> check_alignment(const Recorded& r, size_t expected_changes) {
    std::vector<double> d;
    EXPECT_TRUE(r.file.opened);
    EXPECT_TRUE(r.result.error.empty()) << r.result.error;
    const std::vector<double> changes = front_test::picture_changes(r.file);
    EXPECT_EQ(changes.size(), expected_changes);
    for (size_t i = 0; i < changes.size(); ++i) {
        const double onset = front_test::sound_onset(r.file.audio, 44100, changes[i] - 0.005);
        if (onset < 0 && silent_around(r.file.audio, changes[i])) {
            std::printf("change %2zu at %8.4f s: no sound yet\n", i, changes[i]);
            continue;
        }
        const double offset = onset - changes[i];
        std::printf("change %2zu at %8.4f s: sound %+6.1f ms\n", i, changes[i], offset * 1000);
        EXPECT_GE(onset, 0.0) << "no sound found at picture " << i;
        EXPECT_GE(offset, 0.0) << "sound before picture " << i;
        EXPECT_LT(offset, 0.035) << "picture " << i;
        d.push_back(offset);
    }
    return d;
}

// The first three pictures (about 11 s of show).
TEST(ShowRecording, FirstPicturesAlignWithTheirSound) {
    const Recorded r = record_show("first.mkv", true, 11.0);
    EXPECT_TRUE(r.result.run.hit_limit);
    const front_test::ProbedStream* audio = front_test::probed_stream(r.file, false);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->frames, static_cast<int64_t>(r.result.run.clock * 264 * 44100 / 315000000));
    EXPECT_EQ(check_alignment(r, 3).size(), 2u);
}

// The whole show, with and without the card: 19 changes, each with its sound,
// the same picture times either way, and silence without the card (three
// headless recordings, about 2 s).
TEST(ShowRecording, WholeShowAlignsAndKeepsTimingWithoutCard) {
    const Recorded with_card = record_show("whole.mkv", true, std::nullopt);
    EXPECT_EQ(with_card.result.run.exit_code, 0);
    std::printf("duration %.3f s, %zu streams\n", with_card.file.duration_s, with_card.file.streams.size());
    EXPECT_GE(check_alignment(with_card, 19).size(), 18u);
    const Recorded no_card = record_show("silent.mkv", false, std::nullopt);
    EXPECT_EQ(no_card.result.run.exit_code, 0);
    EXPECT_EQ(front_test::picture_changes(no_card.file), front_test::picture_changes(with_card.file));
    EXPECT_TRUE(std::all_of(no_card.file.audio.begin(), no_card.file.audio.end(), [](int16_t v) { return v == 0; }));
    EXPECT_NEAR(static_cast<double>(no_card.file.audio.size()), static_cast<double>(with_card.file.audio.size()), 2.0);
    // The same in the lossy MP4 (AAC's priming must not shift the sound).
    const Recorded mp4 = record_show("whole.mp4", true, std::nullopt);
    std::printf("mp4 duration %.3f s\n", mp4.file.duration_s);
    EXPECT_GE(check_alignment(mp4, 19).size(), 18u);
}

}  // namespace
