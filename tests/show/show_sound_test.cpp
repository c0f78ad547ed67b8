// The show with the card: what the channels hand the card around the first
// notes, the card's output against the song's timing, and two runs alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/show/show_run.h"

namespace {

using show_test::ShowRun;

constexpr uint32_t kFillCall = 1 + 48 * 4;      // decodes row 48 of order 0
constexpr uint16_t kFullVolume = 0xEFFF;        // the card volume of linear volume 256
constexpr uint8_t kCentre = 128 >> 4;           // the header's panning, in the card's 16 steps
// 94929 x 14 voices over the periods of note 66 with each instrument's
// relative pitch (5435 and 8545), bit 0 cleared.
constexpr uint16_t kGrooveWord = uint16_t(94929 * 14 / 5435) & ~1u;
constexpr uint16_t kFillWord = uint16_t(94929 * 14 / 8545) & ~1u;
constexpr uint16_t kFadeStart = 0x8000;
constexpr double kClocksPerFrame = show_test::kPitHz / show_test::kOutputHz;
constexpr int kOnsetLevel = 2048;               // well above the samples' dither, well below a note

class ShowWithSound : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run_ = &show_test::shared_run(show_test::Setup::card); }
    // The values that call c of player_tick left: the interrupt of call c + 1 sees them.
    static const show_test::TickSnap& after_call(uint32_t c) { return run_->ticks.at(c); }
    // The card's voices after the update of call c, seen by the interrupt of call c + 1.
    static const show_test::TickSnap& card_after_update(uint32_t c) { return run_->ticks.at(c); }
    static size_t frames() { return run_->audio.size() / 2; }
    // Output frame i (from 0) is due this many clocks after power-on.
    static double frame_clock(size_t i) { return double(i + 1) * kClocksPerFrame; }
    static size_t first_frame_at(double clock) { return size_t(std::max(0.0, clock / kClocksPerFrame - 1)); }
    static bool loud(size_t i) {
        return std::abs(run_->audio[2 * i]) > kOnsetLevel || std::abs(run_->audio[2 * i + 1]) > kOnsetLevel;
    }

    static const ShowRun* run_;
};

const ShowRun* ShowWithSound::run_ = nullptr;

TEST_F(ShowWithSound, ChannelsHandTheCardTheSongsValues) {
    ASSERT_EQ(run_->result.exit_code, 0);
    ASSERT_GT(run_->ticks.size(), 1345u);
    EXPECT_EQ(after_call(kFillCall).active_voices, 14u) << "4 channels run the card at its 14 voices";
    struct Case {
        const char* when;
        uint32_t call;
        int channel;
        uint16_t volume;
        uint8_t pan;
        uint16_t frequency;
    };
    // Channel 1's note is delayed by one tick, and a delayed note keeps the
    // channel's volume: it was never set, so the note plays at volume 0.
    const Case cases[] = {
        {"before the fill", kFillCall - 1, 0, 0, kCentre, 0},
        {"before the fill", kFillCall - 1, 1, 0, kCentre, 0},
        {"fill, row 48", kFillCall, 0, kFullVolume, kCentre, kFillWord},
        {"fill, row 48", kFillCall, 1, 0, kCentre, 0},
        {"fill, delayed tick", kFillCall + 1, 0, kFullVolume, kCentre, kFillWord},
        {"fill, delayed tick", kFillCall + 1, 1, 0, kCentre, kFillWord},
        {"order 1", 257, 0, kFullVolume, kCentre, kGrooveWord},
        {"order 1", 257, 1, 0, kCentre, kFillWord},
        {"order 5 fill", 1281, 0, kFullVolume, kCentre, kFillWord},
        {"order 5 fill", 1282, 1, 0, kCentre, kFillWord},
        {"order 6", 1345, 0, kFullVolume, kCentre, kGrooveWord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.when << ", call " << c.call << ", channel " << c.channel);
        const show_test::ChannelSnap& ch = after_call(c.call).channels[size_t(c.channel)];
        EXPECT_EQ(ch.gf1_volume, c.volume);
        EXPECT_EQ(ch.gf1_pan, c.pan);
        EXPECT_EQ(ch.gf1_frequency, c.frequency);
        // One tick later the card has them: the running voice's word and pan.
        if (c.frequency != 0 && c.volume != 0) {
            const show_test::VoiceSnap& v = card_after_update(c.call + 1).voices[size_t(c.channel)];
            EXPECT_EQ(v.frequency, c.frequency);
            EXPECT_EQ(v.pan, c.pan);
            EXPECT_EQ(v.ramp_end, c.volume >> 8) << "the ramp heads for the channel's volume";
        }
    }
    // The delayed note never makes a sound: voice 1 stays at volume 0.
    int voice1_heard = 0;
    for (const show_test::TickSnap& t : run_->ticks) voice1_heard += t.voices[1].volume12 != 0;
    EXPECT_EQ(voice1_heard, 0);
}

TEST_F(ShowWithSound, FadeoutNeverStartsSinceNoKeyIsReleased) {
    // Instrument 2 carries a fadeout of 128, but the song has no key off
    // (note 97 or effect 0x14): both channels hold the key from their first
    // note to the end, so fade_volume stays at its key-on level.
    int held_wrong = 0;
    for (uint32_t c = 1; c < run_->ticks.size(); ++c) {
        for (int channel = 0; channel < 2; ++channel) {
            const show_test::ChannelSnap& ch = after_call(c).channels[size_t(channel)];
            // Channel 1 keys on at the row (key_on, instrument) but resets
            // its fade level only when the delayed trigger plays, a tick later.
            const uint32_t key_on_call = kFillCall;
            const uint32_t fade_call = channel == 0 ? kFillCall : kFillCall + 1;
            const bool keyed = c >= key_on_call;
            const uint16_t fade = c >= fade_call ? kFadeStart : 0;
            if (ch.key_on != (keyed ? 1 : 0) || ch.fade_volume != fade || (keyed && ch.instrument == 0)) {
                if (++held_wrong <= 5) {
                    ADD_FAILURE() << "call " << c << " channel " << channel << ": key_on " << int(ch.key_on)
                                  << " fade_volume " << ch.fade_volume << " instrument " << int(ch.instrument);
                }
            }
        }
    }
    EXPECT_EQ(held_wrong, 0);
    EXPECT_EQ(after_call(kFillCall).channels[1].instrument, 2);
    EXPECT_EQ(after_call(run_->ticks.size() - 1).channels[1].volume, 0) << "channel 1's volume is never set";
}

TEST_F(ShowWithSound, OutputIsSilentUntilTheFillThenFollowsEveryPatternStart) {
    ASSERT_EQ(run_->result.exit_code, 0);
    ASSERT_GT(frames(), 0u);
    // As long as the show: the last frame falls due within one frame of the exit.
    EXPECT_NEAR(double(frames()) * kClocksPerFrame, double(run_->result.clock), kClocksPerFrame);
    EXPECT_NEAR(double(run_->audio_end_clock), double(run_->result.clock), kClocksPerFrame);

    // The fill's values reach the card with the tick after the one that decodes row 48.
    const auto nonzero = std::find_if(run_->audio.begin(), run_->audio.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(nonzero, run_->audio.end());
    const double first_sound = frame_clock(size_t(nonzero - run_->audio.begin()) / 2);
    const double fill_reaches_card = double(run_->tick_irqs.at(kFillCall));
    EXPECT_GT(first_sound, fill_reaches_card);
    EXPECT_LT(first_sound - fill_reaches_card, 0.002 * show_test::kPitHz);
    std::printf("first sound %.2f ms after the tick that takes the fill to the card\n",
                (first_sound - fill_reaches_card) / show_test::kPitHz * 1e3);

    // Each pattern start with a note (orders 1 to 18): quiet for 20 ms
    // before the tick that takes row 0 to the card, loud within 5 ms after it.
    const std::vector<uint32_t> calls = show_test::pattern_start_calls();
    for (int order = 1; order <= 18; ++order) {
        SCOPED_TRACE(::testing::Message() << "order " << order);
        const double reach = double(run_->tick_irqs.at(calls[size_t(order)]));
        size_t i = first_frame_at(reach - 0.020 * show_test::kPitHz);
        while (i < frames() && !loud(i)) ++i;
        ASSERT_LT(i, frames());
        const double offset_ms = (frame_clock(i) - reach) / show_test::kPitHz * 1e3;
        EXPECT_GE(offset_ms, 0.0);
        EXPECT_LE(offset_ms, 5.0);
        std::printf("order %2d: onset %+.2f ms from the tick that reaches the card\n", order, offset_ms);
    }

    // Order 19 is empty and the fill of order 18 (7718 sample frames at a
    // step of 154 / 1024, 1.16 s) has ended before it starts (1.27 s later).
    const size_t last_start = first_frame_at(double(run_->tick_irqs.at(calls[19])));
    size_t loud_at_end = 0;
    for (size_t i = last_start; i < frames(); ++i) loud_at_end += loud(i);
    EXPECT_EQ(loud_at_end, 0u) << "sound during the empty last order";

    int16_t peak = 0;
    int16_t low = 0;
    for (int16_t v : run_->audio) {
        peak = std::max(peak, v);
        low = std::min(low, v);
    }
    EXPECT_LT(peak, 32767) << "clipped at the top";
    EXPECT_GT(low, -32768) << "clipped at the bottom";
    std::printf("output peaks at %d and %d\n", peak, low);
}

TEST_F(ShowWithSound, WithoutTheSettingTheCardStaysSilent) {
    const ShowRun& quiet = show_test::shared_run(show_test::Setup::no_setting);
    EXPECT_EQ(quiet.result.exit_code, 0);
    ASSERT_GT(quiet.audio.size(), 0u);
    EXPECT_TRUE(std::all_of(quiet.audio.begin(), quiet.audio.end(), [](int16_t v) { return v == 0; }));
    // Still as long as the show, which ends earlier by the upload it skipped.
    EXPECT_NEAR(double(quiet.audio.size() / 2) * kClocksPerFrame, double(quiet.result.clock), kClocksPerFrame);
    EXPECT_EQ(quiet.tick_irqs.size(), run_->tick_irqs.size());
}

TEST_F(ShowWithSound, TwoRunsGiveTheSameTraceAndTheSameSound) {
    show_test::RunOptions options;
    options.audio = true;
    const ShowRun again = show_test::run_show(options);
    EXPECT_GT(again.trace_lines, 0u);
    EXPECT_EQ(again.trace_lines, run_->trace_lines);
    EXPECT_EQ(again.trace_hash, run_->trace_hash);
    EXPECT_EQ(again.audio.size(), run_->audio.size());
    EXPECT_TRUE(again.audio == run_->audio);
    EXPECT_EQ(again.result.clock, run_->result.clock);
}

}  // namespace
