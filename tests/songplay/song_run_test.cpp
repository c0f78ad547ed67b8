// The song entry on a fresh PC, watched from outside: ticks and rows as the
// player plays them, the song's end (a row again with the same loop
// state), the span of the card's output, and muted voices for stems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "player/mxm_effects.h"
#include "assets/assets.h"
#include "host/song/song_run.h"
#include "host/song/song_ticks.h"
#include "tests/show/show_run.h"
#include "tests/support/module_builder.h"

namespace {

using namespace module_builder;

// Plays modules through host::song_run and compares what its callbacks report with counts worked
// out by hand. play gathers the result, ticks and audio of one run in a Collected, and the tests
// read rows, times and sample sums out of it. The embedded song supplies the real lengths, onsets
// and stems; small modules from flow_song supply loops, delays and jumps whose tick counts can be
// checked on paper. Times are PIT clocks counted from the moment tick 1 is heard, and audio is
// interleaved stereo at 617400 / 14 = 44100 frames per second.
constexpr double kCardHz = 617400.0 / 14;

struct Collected {
    host::SongRunResult result;
    std::vector<host::SongTick> ticks;
    std::vector<int16_t> audio;
};

// The callbacks write into the local c, which is sound because song_run is done with them before c
// is returned. One frame is two samples, hence 2 * frames.
Collected play(const std::vector<uint8_t>& module, host::SongRunSettings settings = {}) {
    Collected c;
    host::SongRunCallbacks callbacks;
    callbacks.tick = [&c](const host::SongTick& t) { c.ticks.push_back(t); };
    callbacks.audio = [&c](const int16_t* samples, size_t frames, uint32_t) {
        c.audio.insert(c.audio.end(), samples, samples + 2 * frames);
    };
    c.result = host::song_run(module, settings, callbacks);
    return c;
}

std::vector<uint8_t> embedded_song() { return std::vector<uint8_t>(song_module, song_module + song_module_size); }

// Rendered on first use and then shared by the tests that read the whole song, so it stays const.
const Collected& embedded_run() {
    static const Collected run = play(embedded_song());
    return run;
}

// Silent 8-bit sample so the sequencing tests need no sound.
ModuleBuilder flow_song(uint32_t rows) {
    ModuleBuilder b;
    b.header.channel_count = 2;
    // One tick per row, so that tick counts can be read as row counts unless a test sets another
    // speed.
    b.header.initial_speed = 1;
    b.pattern(0, Pattern(rows)).pattern(1, Pattern(rows)).pattern(2, Pattern(rows));
    b.sample_data8(std::vector<uint8_t>(16, 0));
    return b;
}

std::vector<std::pair<uint32_t, uint32_t>> rows_played(const Collected& c) {
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    for (const host::SongTick& t : c.ticks) {
        // Counts a row once however many ticks it has, but again each time it is played again.
        if (t.row_start) rows.emplace_back(t.order, t.row);
    }
    return rows;
}

TEST(SongRun, EmbeddedSongIsOnePassOfItsOrders) {
    const Collected& c = embedded_run();
    ASSERT_TRUE(c.result.ok) << c.result.error;
    EXPECT_EQ(c.result.pass_ticks, 4736u);
    EXPECT_EQ(c.result.ticks, 4736u);
    EXPECT_EQ(c.result.passes_done, 1u);
    EXPECT_EQ(c.result.channel_count, 4u);
    EXPECT_EQ(c.result.active_voices, 14u);
    ASSERT_EQ(c.ticks.size(), 4736u);
    // Row 0 of each order is decoded where the show's tests expect it.
    const std::vector<uint32_t> starts = show_test::pattern_start_calls();
    std::vector<uint64_t> order_starts;
    for (const host::SongTick& t : c.ticks) {
        EXPECT_EQ(t.pass, 0u);
        if (t.row_start && t.row == 0) order_starts.push_back(t.number);
    }
    ASSERT_EQ(order_starts.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(order_starts[i], starts[i]) << "order " << i;
    // Tick 1 is heard at the span's start; each tick one period after the one before.
    EXPECT_EQ(c.ticks[0].song_clock, 0);
    // The tick period at tempo 126 is 2983615 / 126 = 23679 clocks; a tick may come up to 16
    // clocks later than that, never earlier.
    for (size_t i = 1; i < c.ticks.size(); ++i) {
        const int64_t step = c.ticks[i].song_clock - c.ticks[i - 1].song_clock;
        EXPECT_GE(step, 23679);
        EXPECT_LE(step, 23679 + 16);
    }
    // The span ends where the repeated row would be heard; audio covers it.
    EXPECT_GT(c.result.song_clocks, c.ticks.back().song_clock);
    const double frames = double(c.audio.size() / 2);
    EXPECT_NEAR(frames, host::song_seconds(c.result.song_clocks) * kCardHz, 1.0);
}

// The note at row 0 of orders 1..4 and 6..17 (pattern 0) sounds when its
// tick is heard, within the card's attack.
TEST(SongRun, EmbeddedSongOnsetsAtTheOrderStarts) {
    const Collected& c = embedded_run();
    ASSERT_TRUE(c.result.ok);
    const std::vector<uint32_t> starts = show_test::pattern_start_calls();
    for (size_t order = 1; order < 18; ++order) {
        if (order == 5) continue;
        // starts holds tick numbers, which begin at 1, while ticks is indexed from 0.
        const double at_s = host::song_seconds(c.ticks[starts[order] - 1].song_clock);
        // The search begins 5 ms early, so that a note heard too soon is found and fails the lower
        // bound. It looks at the left channel only. If nothing reaches 400, onset stops at the end
        // of the audio and fails the upper bound.
        const size_t from = size_t(std::lround((at_s - 0.005) * kCardHz));
        size_t onset = from;
        while (onset < c.audio.size() / 2 && std::abs(c.audio[2 * onset]) < 400) ++onset;
        const double onset_s = double(onset) / kCardHz;
        EXPECT_GE(onset_s, at_s - 0.0001) << "order " << order;
        EXPECT_LE(onset_s, at_s + 0.003) << "order " << order;
    }
}

TEST(SongRun, PatternLoopIsNotAnEnd) {
    ModuleBuilder b = flow_song(8);
    // Row 0 marks the loop's start and row 3 asks for two repeats: 3 x 4 rows plus rows 4 to 7
    // make 16. Row 0 comes round with another loop count each time, so it is not taken for the
    // song's end.
    b.pattern(0, Pattern(8).at(0, {{0, 0, 0, 0, kFxPatternLoop, 0}}).at(3, {{0, 0, 0, 0, kFxPatternLoop, 2}}));
    const Collected c = play(b.build());
    ASSERT_TRUE(c.result.ok) << c.result.error;
    // Rows 0..3 three times, then 4..7; the restart's row 0 ends the pass.
    EXPECT_EQ(c.result.pass_ticks, 16u);
    const auto rows = rows_played(c);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[4], (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(rows[12], (std::pair<uint32_t, uint32_t>{0, 4}));
}

TEST(SongRun, PatternDelayRowIsOneRowOfItsTicks) {
    ModuleBuilder b = flow_song(4);
    b.header.initial_speed = 2;
    b.pattern(0, Pattern(4).at(1, {{0, 0, 0, 0, kFxPatternDelay, 2}}));
    const Collected c = play(b.build());
    ASSERT_TRUE(c.result.ok);
    // The delayed row lasts its own 2 ticks plus two repeats of 2, which makes 6. Its ticks count
    // on from 0 to 5 instead of starting over, and only the first is a row start.
    EXPECT_EQ(c.result.pass_ticks, 2u + 6u + 2u + 2u);
    std::vector<uint32_t> row1;
    for (const host::SongTick& t : c.ticks) {
        if (t.row == 1) row1.push_back(t.tick_in_row);
    }
    EXPECT_EQ(row1, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rows_played(c).size(), 4u);
}

TEST(SongRun, JumpBackEndsAtTheFirstRowPlayedAgain) {
    ModuleBuilder b = flow_song(4);
    b.orders({0, 1, 2});
    // The jump leads back to order 1, so order 0 is heard once. The first pass is 4 + 4 + 1 ticks
    // and ends where order 1, row 0 would repeat; the second starts there, at index 9.
    b.pattern(2, Pattern(4).at(0, {{1, 0, 0, 0, kFxPositionJump, 1}}));
    host::SongRunSettings two;
    two.passes = 2;
    const Collected once = play(b.build());
    const Collected twice = play(b.build(), two);
    ASSERT_TRUE(once.result.ok && twice.result.ok);
    EXPECT_EQ(once.result.pass_ticks, 9u);      // orders 0 and 1, then row 0 of order 2
    EXPECT_EQ(once.result.ticks, 9u);
    EXPECT_EQ(twice.result.pass_ticks, 9u);
    EXPECT_EQ(twice.result.ticks, 9u + 5u);     // the loop from order 1: 4 rows and the jump row
    EXPECT_EQ(twice.result.passes_done, 2u);
    EXPECT_EQ(twice.ticks[9].pass, 1u);
    EXPECT_EQ(twice.ticks[9].order, 1u);
}

TEST(SongRun, SecondsBoundTheSpan) {
    host::SongRunSettings settings;
    settings.seconds = 1.5;
    const Collected c = play(embedded_song(), settings);
    ASSERT_TRUE(c.result.ok);
    EXPECT_EQ(c.result.song_clocks, host::song_clocks_of(1.5));
    EXPECT_NEAR(double(c.audio.size() / 2), 1.5 * kCardHz, 1.0);
    EXPECT_LE(host::song_seconds(c.ticks.back().song_clock), 1.5);
    // A tick lasts about 20 ms, so the last one before the end must lie within 30 ms of it.
    EXPECT_GT(host::song_seconds(c.ticks.back().song_clock), 1.5 - 0.03);
}

TEST(SongRun, KeepGoingFalseStopsAtThatInterrupt) {
    host::SongRunCallbacks callbacks;
    uint64_t ticks = 0;
    callbacks.tick = [&ticks](const host::SongTick&) { ++ticks; };
    // Returning false is a normal stop: ok stays true and stopped is set. The span may run past
    // 0.5 s by about one tick, hence the bound of 0.53.
    callbacks.keep_going = [](pc::Clock song_clock) { return song_clock < host::song_clocks_of(0.5); };
    const host::SongRunResult r = host::song_run(embedded_song(), {}, callbacks);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_GE(host::song_seconds(r.song_clocks), 0.5);
    EXPECT_LT(host::song_seconds(r.song_clocks), 0.53);
    EXPECT_EQ(ticks, r.ticks);
}

// Stems: each channel alone, the others muted on the card; they add up to the mix.
TEST(SongRun, MutedVoicesLeaveTheSumOfTheOthers) {
    host::SongRunSettings settings;
    // A pattern lasts about 5.08 s, so 12 s takes in order 0, where channels 0 and 1 both play,
    // and the start of order 2.
    settings.seconds = 12;
    const Collected mix = play(embedded_song(), settings);
    // Four 16-bit samples can add up to 4 x 32768 in size, so the sum needs 32 bits.
    std::vector<int32_t> sum(mix.audio.size(), 0);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        // A set bit mutes its voice, so the inverted mask leaves one: channel 2 gives 0xFFFFFFFB.
        // Each round replaces the mask of the one before.
        settings.config.gus_muted_voices = ~(1u << channel);
        const Collected stem = play(embedded_song(), settings);
        ASSERT_EQ(stem.audio.size(), mix.audio.size());
        EXPECT_EQ(stem.ticks.size(), mix.ticks.size());
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += stem.audio[i];
    }
    size_t differ = 0;
    double energy = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        differ += sum[i] != mix.audio[i];
        energy += double(mix.audio[i]) * mix.audio[i];
    }
    EXPECT_EQ(differ, 0u);
    // Silence would add up just as well, so the mix must hold some sound.
    EXPECT_GT(energy, 0);
}

TEST(SongRun, RefusesAModuleThatFailsTheCheck) {
    std::vector<uint8_t> broken = embedded_song();
    // 1000 bytes keep the magic but end inside the header's tables, so it is the length that has
    // to be refused.
    broken.resize(1000);
    const host::SongRunResult r = host::song_run(broken, {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("shorter than"), std::string::npos) << r.error;
}

TEST(SongTicks, LineHoldsTheDocumentedColumns) {
    host::SongTick t;
    t.number = 12;
    // 11 periods of 23679 clocks: tick 12 is heard that long after tick 1.
    t.song_clock = 260469;
    t.order = 3;
    t.row = 2;
    t.tick_in_row = 1;
    t.channels.resize(2);
    t.channels[0] = {49, 1, 128, 64, -1536, 23905, 0xEFF0, true, true};
    EXPECT_EQ(host::song_ticks_header(1), "# tick clock order row tick note0 instrument0 volume0 panning0 pitch0 frequency0");
    // Five columns for the tick, then six per channel. The last three values set for channel 0 do
    // not appear in the line, and the untouched channel 1 still gets its six columns, all 0.
    EXPECT_EQ(host::song_ticks_line(t), "12 260469 3 2 1 49 1 128 64 -1536 23905 0 0 0 0 0 0");
}

}  // namespace
