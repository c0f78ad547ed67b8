// The mixer renders stretches of frames at once; the chip works frame by
// frame. Random voices with short loops and running ramps meet their
// bounds often; the card's output and state must equal the chip's own
// steps taken one frame at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "machine/gus_ramp.h"
#include "machine/gus_voice.h"
#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

constexpr uint32_t kActive = 20;
constexpr int kFrames = 6000;

using Voices = std::array<GusVoice, kGusVoiceCount>;

// The chip one frame at a time: every voice's output at its current
// state, the sides saturated, then every voice steps.
std::vector<int16_t> chip_frames(Voices& voices, const std::vector<uint8_t>& dram, uint32_t muted, int frames) {
    std::vector<int16_t> out;
    for (int frame = 0; frame < frames; ++frame) {
        int32_t left = 0;
        int32_t right = 0;
        for (uint32_t n = 0; n < kActive; ++n) {
            if ((muted >> n) & 1) continue;
            int32_t l = 0;
            int32_t r = 0;
            gus_voice_levels(voices[n], gus_voice_sample(voices[n], dram.data()), l, r);
            left += l;
            right += r;
        }
        out.push_back(static_cast<int16_t>(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX)));
        out.push_back(static_cast<int16_t>(std::clamp<int32_t>(right, INT16_MIN, INT16_MAX)));
        for (uint32_t n = 0; n < kActive; ++n) {
            gus_voice_step(voices[n]);
            gus_ramp_step(voices[n]);
        }
    }
    return out;
}

// Voices in every mode, with loops a few to a few hundred samples long.
void random_voices(GusBench& bench, std::mt19937& random) {
    auto pick = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    // Every byte of DRAM, so that any sample read wrongly shows.
    for (uint8_t& byte : bench.card().dram) byte = static_cast<uint8_t>(pick(0, 255));
    bench.write8(0x0E, static_cast<uint8_t>(0xC0 | (kActive - 1)));
    for (uint8_t voice = 0; voice < kActive; ++voice) {
        bench.select(voice);
        const bool sixteen = pick(0, 2) == 0;
        // 16-bit: some loops across the word wrap inside a 256 KB bank.
        const uint32_t start = sixteen ? (pick(0, 3) == 0 ? 0x5FFF0 + pick(0, 8) : 0x40100 + pick(0, 0x800))
                                       : 0x1000 + pick(0, 0x8000);
        const uint32_t end = start + pick(1, pick(0, 1) ? 24 : 400);
        bench.write_address(0x02, start, pick(0, 15) << 5);
        bench.write_address(0x04, end, pick(0, 15) << 5);
        // Mostly inside the loop, sometimes beyond either bound.
        const uint32_t pos = pick(0, 5) == 0 ? end + pick(0, 40) : start + pick(0, end - start);
        bench.write_address(0x0A, pos, pick(0, 511));
        bench.write16(0x01, static_cast<uint16_t>(pick(0, 9) == 0 ? pick(0, 0xFFFF) : pick(0, 0x1400)));
        bench.write8(0x0C, static_cast<uint8_t>(pick(0, 15)));
        bench.write16(0x09, static_cast<uint16_t>(pick(0, 0xFFFF)));
        bench.write8(0x06, static_cast<uint8_t>(pick(0, 255)));
        const uint8_t low = static_cast<uint8_t>(pick(0, 0xF0));
        bench.write8(0x07, low);
        bench.write8(0x08, static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : low + pick(0, 255 - low)));
        const uint8_t ramp_mode = static_cast<uint8_t>(pick(0, 7) << 3) & (kLoop | kBidi | kBackward);
        bench.write8(0x0D, static_cast<uint8_t>(ramp_mode | (pick(0, 4) == 0 ? kStop : 0)));
        const uint8_t mode = static_cast<uint8_t>((sixteen ? k16Bit : 0) | (pick(0, 3) ? kLoop : 0) |
                                                  (pick(0, 1) ? kBidi : 0) | (pick(0, 1) ? kBackward : 0) |
                                                  (pick(0, 6) == 0 ? kStop : 0));
        bench.write8(0x00, mode);
    }
}

void expect_same_voices(const Voices& card, const Voices& chip) {
    for (uint32_t n = 0; n < kActive; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(card[n].pos_frac9, chip[n].pos_frac9);
        EXPECT_EQ(card[n].control, chip[n].control);
        EXPECT_EQ(card[n].volume12, chip[n].volume12);
        EXPECT_EQ(card[n].ramp_control, chip[n].ramp_control);
        EXPECT_EQ(card[n].ramp_wait_frames, chip[n].ramp_wait_frames);
    }
}

// Stretches of random lengths, so that runs end at stretch edges too.
void run_in_pieces(GusBench& bench, std::mt19937& random, int frames) {
    for (int done = 0; done < frames;) {
        const int piece = std::min(frames - done, std::uniform_int_distribution<int>(1, 700)(random));
        bench.run_frames(piece);
        done += piece;
    }
}

// A new rate in the middle of a ramp: a wait already past a shortened
// interval ends at the next step.
void change_rates(GusBench& bench, Voices& chip, std::mt19937& random) {
    for (uint8_t voice = 0; voice < kActive; voice += 3) {
        bench.select(voice);
        bench.write8(0x06, static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random)));
        chip[voice].ramp_rate = bench.card().voices[voice].ramp_rate;
    }
}

// The card and the chip from the same random voices, in two halves with
// new ramp rates between them.
void run_both(uint32_t seed, bool with_sink) {
    std::mt19937 random(seed);
    GusBench bench(with_sink);
    random_voices(bench, random);
    const uint32_t muted = seed % 4 == 0 ? 0x5555u : 0;
    gus_set_muted_voices(bench.card(), muted);
    Voices chip = bench.card().voices;
    std::vector<int16_t> expected = chip_frames(chip, bench.card().dram, muted, kFrames / 2);
    run_in_pieces(bench, random, kFrames / 2);
    change_rates(bench, chip, random);
    const std::vector<int16_t> rest = chip_frames(chip, bench.card().dram, muted, kFrames / 2);
    expected.insert(expected.end(), rest.begin(), rest.end());
    run_in_pieces(bench, random, kFrames / 2);
    if (with_sink) {
        ASSERT_EQ(bench.samples.size(), expected.size());
        const auto differ = std::mismatch(expected.begin(), expected.end(), bench.samples.begin());
        EXPECT_EQ(differ.first, expected.end()) << "first difference at frame " << (differ.first - expected.begin()) / 2;
    }
    expect_same_voices(bench.card().voices, chip);
}

TEST(GusMixRuns, OutputAndStateEqualTheChipFrameByFrame) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        run_both(seed, true);
    }
}

TEST(GusMixRuns, WithoutASinkTheStateEqualsTheChipFrameByFrame) {
    for (uint32_t seed = 101; seed <= 140; ++seed) {
        SCOPED_TRACE(seed);
        run_both(seed, false);
    }
}

}  // namespace
}  // namespace pc::gus_test
