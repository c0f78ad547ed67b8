// Imported songs on a fresh PC with the card: the player loads them and the
// card sounds their notes at the pitch and on the side the song asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/song/song_run.h"
#include "machine/pc.h"
#include "machine/pc_internal.h"
#include "platform/platform.h"
#include "player/player.h"
#include "tests/formats/mxm_reading.h"
#include "tests/formats/scream_builders.h"
#include "tests/formats/tracker_builders.h"

namespace {

constexpr uint16_t kCardPort = 0x240;
// Two seconds: the upload of large samples takes a good part of one.
constexpr pc::Clock kPlayClocks = 2 * pc::kPitHzNumerator / pc::kPitHzDenominator;
constexpr uint32_t kSquareHalf = 16;  // frames per half period of the test tone
// Note 49 with no relative pitch plays 94929 x 14 / 6848 / 1024 x 44100 frames a second.
constexpr double kNote49Rate = 8358.0;

struct alignas(64) Block {
    uint8_t bytes[kPlayerBlockBytes];
};

std::vector<uint8_t>* playing_module = nullptr;
pc::Clock playing_clocks = kPlayClocks;
Block* playing_block = nullptr;

void play_entry() {
    platform_enable_interrupts();
    if (player_init(kCardPort, playing_block->bytes, 0x10000, playing_module->data(), uint32_t(playing_module->size()), 1) == 1) {
        player_start(0);
        while (pc::pc_clock(*pc::pc_bound()) < playing_clocks) platform_halt();
        player_stop();
    }
    RegisterBlock regs;
    regs.eax = 0x4C00;
    platform_interrupt(0x21, regs);
}

struct Sound {
    std::vector<int16_t> stereo;
    uint32_t voices = 14;
    double rate() const { return 617400.0 / voices; }
    size_t frames() const { return stereo.size() / 2; }
};

Sound play(std::vector<uint8_t> module) {
    Sound sound;
    auto machine = pc::pc_create(pc::Config{});
    pc::pc_attach_audio_sink(*machine, [&sound](const pc::AudioBlock& block) {
        sound.stereo.insert(sound.stereo.end(), block.samples, block.samples + 2 * block.frames);
        sound.voices = block.active_voices;
    });
    Block block{};
    playing_module = &module;
    playing_block = &block;
    pc::RunResult result = pc::pc_run(*machine, play_entry);
    EXPECT_EQ(result.exit_code, 0) << result.error;
    playing_module = nullptr;
    return sound;
}

// Half a second of one side from 0.1 s after the first sound of either
// side: its RMS and its frequency by rising zero crossings.
struct Measure {
    double rms = 0, hz = 0;
};
Measure measure(const Sound& s, int side) {
    size_t onset = 0;
    while (onset < s.frames() && s.stereo[2 * onset] == 0 && s.stereo[2 * onset + 1] == 0) ++onset;
    size_t from = onset + size_t(0.1 * s.rate()), to = std::min(s.frames(), from + size_t(0.5 * s.rate()));
    if (from >= to) return {};
    double sum = 0;
    int crossings = 0;
    double first = 0, last = 0;  // times of the first and last rising zero crossing, in frames
    for (size_t i = from; i < to; ++i) {
        double v = s.stereo[2 * i + side];
        sum += v * v;
        double before = i > from ? s.stereo[2 * (i - 1) + side] : 0;
        if (i > from && before < 0 && v >= 0) {
            double at = double(i) - v / (v - before);
            if (crossings++ == 0) first = at;
            last = at;
        }
    }
    Measure m;
    m.rms = std::sqrt(sum / double(to - from));
    m.hz = crossings > 1 ? (crossings - 1) / ((last - first) / s.rate()) : 0;
    return m;
}

std::vector<int16_t> square(uint32_t periods, int16_t level) {
    std::vector<int16_t> frames;
    for (uint32_t p = 0; p < periods; ++p) {
        frames.insert(frames.end(), kSquareHalf, level);
        frames.insert(frames.end(), kSquareHalf, int16_t(-level));
    }
    return frames;
}

tracker::XmSong one_note_xm(tracker::XmSample sample) {
    tracker::XmSong song;
    song.instruments.push_back(tracker::xm_instrument(std::move(sample)));
    song.patterns[0].at(0, 0, {49, 1, 0, 0, 0});
    return song;
}

constexpr double kToneHz = kNote49Rate / (2 * kSquareHalf);

TEST(ImportedXm, PlaysItsNoteAtItsPitchOnBothSides) {
    tracker::XmSample sample;
    sample.frames = square(10, 100);
    sample.loop_type = 1;
    sample.loop_length = uint32_t(sample.frames.size());
    formats::ImportResult r = mxm_read::import_ok(one_note_xm(sample).build());
    ASSERT_TRUE(r.ok);
    Sound s = play(r.module);
    Measure left = measure(s, 0), right = measure(s, 1);
    EXPECT_GT(left.rms, 1000);
    EXPECT_GT(right.rms, 1000);
    EXPECT_NEAR(left.hz, kToneHz, kToneHz * 0.02);
}

// Larger than the card: resampled to fit, the note keeps its pitch.
TEST(ImportedXm, FittedSampleKeepsItsPitch) {
    tracker::XmSample sample;
    sample.frames = square(40000, 100);  // 1.28 M frames
    sample.loop_type = 1;
    sample.loop_length = uint32_t(sample.frames.size());
    formats::ImportResult r = mxm_read::import_ok(one_note_xm(sample).build());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_GT(mxm_read::sample(r.module, 1, 0).relative_pitch, -1024);
    EXPECT_LT(mxm_read::sample(r.module, 1, 0).relative_pitch, -512);
    playing_clocks = 4 * kPlayClocks;  // the upload of the whole card's memory comes first
    Measure m = measure(play(r.module), 0);
    playing_clocks = kPlayClocks;
    EXPECT_GT(m.rms, 1000);
    EXPECT_NEAR(m.hz, kToneHz, kToneHz * 0.01);
}

// S3M's C-4 at its C2 rate and IT's C-5 at its C5 rate play as XM's note 49 does.
TEST(ImportedScreamAndImpulse, ReferenceNotesPlayAtTheirRates) {
    tracker::S3mSong s3m;
    s3m.samples.push_back({square(10, 100)});
    s3m.samples[0].loop = true, s3m.samples[0].loop_end = 10 * 2 * kSquareHalf, s3m.samples[0].c2spd = 2 * 8363;
    s3m.patterns[0][{0, 0}] = {0x40, 1, 64};
    tracker::ItSong it;
    it.samples.push_back({square(10, 100)});
    it.samples[0].loop = 1, it.samples[0].loop_end = 10 * 2 * kSquareHalf, it.samples[0].c5speed = 2 * 8363;
    it.patterns[0].cells[{0, 0}] = {60, 1, 64};
    for (const auto& [name, file] : {std::pair{"s3m", s3m.build()}, std::pair{"it", it.build()}}) {
        formats::ImportResult r = mxm_read::import_ok(file);
        ASSERT_TRUE(r.ok) << name;
        Measure m = measure(play(r.module), 0);
        EXPECT_GT(m.rms, 1000) << name;
        EXPECT_NEAR(m.hz, 2 * kToneHz, kToneHz * 0.04) << name;  // twice the rate: an octave up
    }
}

TEST(ImportedXm, PingPongLoopKeepsSounding) {
    tracker::XmSample sample;
    for (int i = 0; i < 64; ++i) sample.frames.push_back(int16_t((i - 32) * 3));  // a ramp, bounced: a triangle
    sample.loop_type = 2;
    sample.loop_length = 64;
    formats::ImportResult r = mxm_read::import_ok(one_note_xm(sample).build());
    ASSERT_TRUE(r.ok);
    Measure m = measure(play(r.module), 0);
    EXPECT_GT(m.rms, 1000);
    // One bounce period is twice the 63 frame steps between the two ends.
    EXPECT_NEAR(m.hz, kNote49Rate / 126, kNote49Rate / 126 * 0.03);
}

TEST(ImportedXm, SixteenBitSamplePastABankEdgePlays) {
    tracker::XmSong song;
    tracker::XmSample filler;  // 8-bit, never played, fills bank 0 almost to its end
    filler.frames.assign(0x3FFF0, 0);
    tracker::XmSample wide;
    wide.sixteen_bit = true;
    wide.frames = square(10, 25600);
    wide.loop_type = 1;
    wide.loop_length = uint32_t(wide.frames.size());
    song.instruments.push_back(tracker::xm_instrument(filler));
    song.instruments.push_back(tracker::xm_instrument(wide));
    song.patterns[0].at(0, 0, {49, 2, 0, 0, 0});
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(read_u24(mxm_read::sample(r.module, 2, 0).start), 0x40000u);  // bank 1 in the 16-bit form
    Measure m = measure(play(r.module), 0);
    EXPECT_GT(m.rms, 1000);
    EXPECT_NEAR(m.hz, kToneHz, kToneHz * 0.02);
}

TEST(ImportedMod, PlaysOnTheAmigaSidesOfItsChannels) {
    tracker::ModSong song;
    tracker::ModSample sample;
    for (int16_t f : square(10, 100)) sample.frames.push_back(int8_t(f));
    sample.loop_length = uint32_t(sample.frames.size());
    song.samples.push_back(sample);
    song.patterns[0][{0, 0}] = {428, 1, 0, 0};  // channel 0: left
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    Sound s = play(r.module);
    Measure left = measure(s, 0), right = measure(s, 1);
    EXPECT_GT(left.rms, 1000);
    EXPECT_LT(right.rms, left.rms / 100);
    // Period 428 at the Amiga's PAL clock: 3546895 / 428 frames a second.
    constexpr double kAmigaToneHz = 3546895.0 / 428 / (2 * kSquareHalf);
    EXPECT_NEAR(left.hz, kAmigaToneHz, kAmigaToneHz * 0.003);

    song.patterns[0].clear();
    song.patterns[0][{0, 1}] = {428, 1, 0, 0};  // channel 1: right
    r = mxm_read::import_ok(song.build());
    Sound s1 = play(r.module);
    EXPECT_GT(measure(s1, 1).rms, 1000);
    EXPECT_LT(measure(s1, 0).rms, measure(s1, 1).rms / 100);
}

// The first row the player decodes in order 1 after a break in order 0.
uint32_t row_entered_after_break(uint8_t param) {
    tracker::ModSong song;
    song.orders = {0, 1, 2};
    song.patterns.resize(3);
    song.patterns[0][{10, 1}] = {0, 0, 0xD, param};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    if (!r.ok) return ~0u;
    uint32_t entered = ~0u;
    host::SongRunCallbacks callbacks;
    callbacks.tick = [&entered](const host::SongTick& t) {
        if (t.row_start && t.order == 1 && entered == ~0u) entered = t.row;
    };
    host::song_run(r.module, host::SongRunSettings{}, callbacks);
    return entered;
}

TEST(ImportedMod, PatternBreakEntersTheRowProTrackerDoes) {
    // Two decimal digits; past the 64 rows of a MOD pattern is row 0.
    const std::pair<uint8_t, uint32_t> cases[] = {{0x00, 0}, {0x32, 32}, {0x3F, 45}, {0x63, 63},
                                                  {0x64, 0}, {0x9F, 0}, {0xA0, 0}};
    for (auto [param, row] : cases) EXPECT_EQ(row_entered_after_break(param), row) << "D" << std::hex << int(param);
}

}  // namespace
