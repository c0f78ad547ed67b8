// Instruments and samples of imported songs: envelopes turned into segment
// lengths with sustain and loop, fadeout, auto-vibrato, relative pitch, and
// the samples' card layout with both loop kinds and the 16-bit bank rule.
#include <gtest/gtest.h>

#include <memory>

#include "formats/envelope_segments.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "tests/formats/mxm_reading.h"
#include "tests/formats/tracker_builders.h"

namespace {

using tracker::XmEnvelope;
using tracker::XmSample;

constexpr uint8_t kOn = 1, kSustain = 2, kLoop = 4;

struct EnvelopeCase {
    const char* name;
    XmEnvelope xm;
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (ticks, value) as stored
    uint8_t sustain, loop_start, loop_end;
};

const EnvelopeCase kEnvelopes[] = {
    {"off: neutral", {{{0, 20}, {10, 40}}, 0, 0, 0, 0}, {{0, 64}}, 255, 0, 255},
    {"plain", {{{0, 0}, {3, 64}, {10, 20}}, 0, 0, 0, kOn}, {{3, 0}, {7, 64}, {0, 20}}, 255, 0, 255},
    {"sustain", {{{0, 0}, {3, 64}, {10, 20}}, 1, 0, 0, kOn | kSustain}, {{3, 0}, {7, 64}, {0, 20}}, 1, 0, 255},
    // The points after the loop end go; a point two ticks on lets the player loop.
    {"sustain and loop",
     {{{0, 64}, {4, 32}, {8, 48}, {12, 0}}, 1, 1, 2, kOn | kSustain | kLoop},
     {{4, 64}, {4, 32}, {2, 48}, {0, 48}},
     1, 1, 2},
    {"loop end on the last point",
     {{{0, 64}, {2, 32}, {6, 64}}, 0, 0, 2, kOn | kLoop},
     {{2, 64}, {4, 32}, {2, 64}, {0, 64}},
     255, 0, 2},
    {"one-point loop: the envelope ends there",
     {{{0, 64}, {5, 40}, {9, 10}}, 0, 1, 1, kOn | kLoop},
     {{5, 64}, {0, 40}},
     255, 0, 255},
    {"sustain past the loop end is never reached",
     {{{0, 64}, {4, 32}, {8, 48}, {12, 0}}, 3, 0, 1, kOn | kSustain | kLoop},
     {{4, 64}, {2, 32}, {0, 32}},
     255, 0, 1},
    {"points out of order come a tick apart", {{{0, 10}, {0, 20}, {5, 30}}, 0, 0, 0, kOn}, {{1, 10}, {4, 20}, {0, 30}}, 255, 0, 255},
};

TEST(EnvelopeImport, PointPositionsBecomeSegmentLengths) {
    for (const EnvelopeCase& c : kEnvelopes) {
        tracker::XmSong song;
        tracker::XmInstrument ins = tracker::xm_instrument(XmSample{{1, 2, 3, 4}});
        ins.volume = c.xm;
        song.instruments.push_back(ins);
        formats::ImportResult r = mxm_read::import_ok(song.build());
        ASSERT_TRUE(r.ok) << c.name;
        InstrumentRecord rec = mxm_read::instrument(r.module, 1);
        ASSERT_EQ(rec.vol_env_count + 1u, c.points.size()) << c.name;
        for (size_t k = 0; k < c.points.size(); ++k) {
            if (k + 1 < c.points.size()) {
                EXPECT_EQ(rec.vol_env_points[k].ticks, c.points[k].first) << c.name << " point " << k;
            }
            EXPECT_EQ(rec.vol_env_points[k].value, c.points[k].second) << c.name << " point " << k;
        }
        EXPECT_EQ(rec.vol_env_sustain, c.sustain) << c.name;
        EXPECT_EQ(rec.vol_env_loop_end, c.loop_end) << c.name;
        if (c.loop_end != 255) {
            EXPECT_EQ(rec.vol_env_loop_start, c.loop_start) << c.name;
        }
    }
}

TEST(EnvelopeImport, TwelvePointLoopEndingOnItsLastPointMakesRoom) {
    formats::SongEnvelope e;
    e.enabled = e.loop_enabled = true;
    for (uint16_t k = 0; k < 12; ++k) e.points.push_back({uint16_t(4 * k), uint8_t(k == 5 ? 40 : 64)});
    e.loop_start = 0;
    e.loop_end = 11;
    std::vector<std::string> notes;
    formats::MxmEnvelope out = formats::envelope_segments(e, 64, 32767, "test", notes);
    EXPECT_EQ(out.count, 11);
    EXPECT_EQ(out.loop_end, 10);  // a straight point before it went
    EXPECT_EQ(out.points[10].ticks, 2);
    EXPECT_TRUE(notes.empty());   // that point lay on the line: no change of shape
    // The loop still spans 44 ticks.
    uint32_t period = 0;
    for (uint32_t k = out.loop_start; k < out.loop_end; ++k) period += out.points[k].ticks;
    EXPECT_EQ(period, 44u);
}

TEST(EnvelopeImport, LongPanningSegmentsAreSplit) {
    formats::SongEnvelope e;
    e.enabled = true;
    e.points = {{0, 0}, {300, 64}};
    std::vector<std::string> notes;
    formats::MxmEnvelope out = formats::envelope_segments(e, 32, 127, "pan", notes);
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out.points[0].ticks, 127);
    EXPECT_EQ(out.points[1].ticks, 127);
    EXPECT_EQ(out.points[2].ticks, 46);
    EXPECT_EQ(out.points[1].value, 27);  // 64 x 127 / 300
    EXPECT_EQ(out.points[3].value, 64);
}

// The player on the imported instrument: the envelope holds at its sustain
// point while the key is down and loops with the song's period after it.
TEST(EnvelopeImport, PlaysWithSustainThenLoop) {
    struct alignas(64) Block {
        uint8_t bytes[kPlayerBlockBytes];
    };
    tracker::XmSong song;
    song.speed = 1;
    tracker::XmInstrument ins = tracker::xm_instrument(XmSample{std::vector<int16_t>(100, 50)});
    ins.volume = {{{0, 64}, {4, 32}, {8, 48}, {12, 0}}, 1, 1, 2, kOn | kSustain | kLoop};
    song.instruments.push_back(ins);
    song.patterns[0].rows = 32;
    song.patterns[0].at(0, 0, {49, 1, 0, 0, 0}).at(8, 0, {97, 0, 0, 0, 0});
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    auto block = std::make_unique<Block>();
    ASSERT_EQ(player_init(0, block->bytes, 65536, r.module.data(), uint32_t(r.module.size()), 1), 1u);
    try {
        player_start(0);
    } catch (...) {
    }
    PlayerState& state = *reinterpret_cast<PlayerState*>(block->bytes);
    std::vector<int> volumes;
    for (int tick = 0; tick < 20; ++tick) {
        player_tick();
        volumes.push_back(state.channels[0].out_volume);
    }
    // Final volume 2 x envelope: 64 down to the sustain value 32, held; after
    // the key off on tick 8, 36, 40, 44, 48 and round again.
    std::vector<int> expected = {128, 112, 96, 80, 64, 64, 64, 64, 64, 72, 80, 88, 96, 72, 80, 88, 96, 72, 80, 88};
    EXPECT_EQ(volumes, expected);
}

TEST(InstrumentImport, FadeoutAutoVibratoAndRelativePitch) {
    tracker::XmSong song;
    XmSample s{{1, 2, 3}};
    s.relative_note = -13;
    s.finetune = 64;
    s.volume = 40;
    s.panning = 200;
    tracker::XmInstrument with_env = tracker::xm_instrument(s);
    with_env.volume = {{{0, 64}, {10, 0}}, 0, 0, 0, kOn};
    with_env.fadeout = 0x200;
    with_env.vibrato_type = 2;  // ramp down
    with_env.vibrato_sweep = 200;
    with_env.vibrato_depth = 15;
    with_env.vibrato_rate = 20;
    tracker::XmInstrument no_env = tracker::xm_instrument(s);
    no_env.fadeout = 0x200;
    no_env.vibrato_type = 1;  // square
    song.instruments = {with_env, no_env};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    InstrumentRecord a = mxm_read::instrument(r.module, 1), b = mxm_read::instrument(r.module, 2);
    EXPECT_EQ(a.fadeout, 0x200);
    EXPECT_EQ(b.fadeout, 0xFFFF);  // no volume envelope: a key off cuts the note
    EXPECT_EQ(a.autovib_wave, 3);  // FT2's ramp down is the player's inverse ramp
    EXPECT_EQ(b.autovib_wave, 2);  // square
    EXPECT_EQ(a.autovib_sweep, 127);
    EXPECT_EQ(a.autovib_depth, 15);
    EXPECT_EQ(a.autovib_rate, 20);
    SampleHeader h = mxm_read::sample(r.module, 1, 0);
    EXPECT_EQ(h.relative_pitch, -13 * 256 + 128);
    EXPECT_EQ(h.default_volume, 40);
    EXPECT_EQ(h.default_panning, 200);
    EXPECT_EQ(mxm_read::header(r.module).flags & kFlagKeepPanning, 0);
}

// Card memory: each loop kind ends as the card's end rules need.
TEST(SampleImport, LoopsEndAsTheCardNeeds) {
    tracker::XmSong song;
    XmSample none{{10, 20, 30, 40}};
    XmSample forward{{1, 2, 3, 4, 5, 6, 7, 8}, false, 1, 2, 4};  // loop over frames 2..5
    XmSample pingpong{{9, 8, 7, 6, 5, 4}, false, 2, 1, 3};       // bounce over 1..3
    song.instruments = {tracker::xm_instrument(none), tracker::xm_instrument(forward),
                        tracker::xm_instrument(pingpong)};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
    EXPECT_EQ(memory.size() % 16, 0u);

    SampleHeader n = mxm_read::sample(r.module, 1, 0);
    EXPECT_EQ(n.voice_mode, 0);
    EXPECT_EQ(read_u24(n.end) - read_u24(n.start), 4u);  // ends on an added silent frame
    EXPECT_EQ(mxm_read::card_frame(memory, n, 3), 40);
    EXPECT_EQ(mxm_read::card_frame(memory, n, 4), 0);

    SampleHeader f = mxm_read::sample(r.module, 2, 0);
    EXPECT_EQ(f.voice_mode, 0x08);
    EXPECT_EQ(read_u24(f.loop_start) - read_u24(f.start), 2u);
    EXPECT_EQ(read_u24(f.end) - read_u24(f.start), 6u);  // one past the loop, on a copy of its first frame
    EXPECT_EQ(mxm_read::card_frame(memory, f, 6), 3);
    EXPECT_EQ(read_u24(f.start), read_u24(n.end) + 1);  // frames after the loop are dropped

    SampleHeader p = mxm_read::sample(r.module, 3, 0);
    EXPECT_EQ(p.voice_mode, 0x18);
    EXPECT_EQ(read_u24(p.loop_start) - read_u24(p.start), 1u);
    EXPECT_EQ(read_u24(p.end) - read_u24(p.start), 3u);  // on its last frame: the card reflects there
    EXPECT_EQ(mxm_read::card_frame(memory, p, 3), 6);
}

TEST(SampleImport, SixteenBitSamplesNeverCrossABank) {
    tracker::XmSong song;
    XmSample filler;
    filler.frames.assign(0x3FFF0, 1);  // 8-bit: bank 0 up to 0x3FFF2
    XmSample big{std::vector<int16_t>(100, -300), true};
    XmSample small{{1000, 2000, 3000}, true};
    song.instruments = {tracker::xm_instrument(filler), tracker::xm_instrument(big), tracker::xm_instrument(small)};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    std::vector<uint8_t> memory = mxm_read::card_memory(r.module);
    SampleHeader b = mxm_read::sample(r.module, 2, 0), s = mxm_read::sample(r.module, 3, 0);
    EXPECT_EQ(read_u24(b.start), 0x40000u);           // does not fit before the edge: bank 1
    EXPECT_EQ(read_u24(s.start), 0x3FFF2u >> 1);      // 4 words fit below the edge
    EXPECT_EQ(read_u24(s.end), (0x3FFF2u >> 1) + 3);  // its silent frame is the bank's last but one word
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(mxm_read::card_frame(memory, s, k), 1000 * int(k + 1));
    for (uint32_t k = 0; k < 100; ++k) ASSERT_EQ(mxm_read::card_frame(memory, b, k), -300) << k;
    for (const SampleHeader& h : {b, s}) {
        EXPECT_EQ(h.voice_mode & 0x04, 0x04);
        EXPECT_EQ(read_u24(h.start) & 0xC0000, read_u24(h.end) & 0xC0000);
    }
}

TEST(SampleImport, A16BitSampleLongerThanABankPlaysAs8Bit) {
    tracker::XmSong song;
    song.instruments = {tracker::xm_instrument(XmSample{std::vector<int16_t>(0x20000, 0x1234), true})};
    formats::ImportResult r = mxm_read::import_ok(song.build());
    ASSERT_TRUE(r.ok);
    SampleHeader h = mxm_read::sample(r.module, 1, 0);
    EXPECT_EQ(h.voice_mode & 0x04, 0);
    EXPECT_EQ(mxm_read::card_frame(mxm_read::card_memory(r.module), h, 5), 0x12);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("instrument 1 sample 0"), std::string::npos) << r.warnings[0];
}

}  // namespace
