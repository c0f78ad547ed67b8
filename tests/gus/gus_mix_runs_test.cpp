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
std::vector<int16_t> chip_frames(Voices& voices, const pc::ZeroedBytes& dram, uint32_t muted, int frames) {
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

// The card lets frames wait while port accesses change nothing heard; the
// same card flushed before every access renders each frame before any
// access after it, as the chip's own order has it. Random accesses at
// random clocks, many of them changing nothing or a voice that is stopped:
// both must put out the same samples, read the same values and end in the
// same state.
class TwinCards {
public:
    TwinCards(bool with_sink) : lazy_(with_sink), eager_(with_sink) {}

    GusBench& lazy() { return lazy_; }
    GusBench& eager() { return eager_; }

    // One access, given as what it does to a bench, on both cards at `now`.
    template <typename Access>
    auto both(Clock now, Access access) {
        lazy_.now = now;
        eager_.now = now;
        eager_.flush();
        const auto lazy_result = access(lazy_);
        const auto eager_result = access(eager_);
        EXPECT_EQ(lazy_result, eager_result) << "at clock " << now;
        return lazy_result;
    }

private:
    GusBench lazy_;
    GusBench eager_;
};

// A value for a voice register: mostly what a driver writes (the value it
// holds, a stop, a restart of a ramp), sometimes anything.
uint16_t pick_value(GusBench& bench, std::mt19937& random, uint8_t reg) {
    auto pick = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    if (pick(0, 2) == 0) {
        const uint16_t held = bench.read16(static_cast<uint8_t>(reg | 0x80));
        // 8-bit registers read back in the low byte; 16-bit ones as written.
        return gus_register_is_16bit(reg) ? held : static_cast<uint16_t>(held & 0xFF);
    }
    switch (reg) {
    case 0x00: return static_cast<uint16_t>(pick(0, 1) ? pick(0, 0x7F) : (pick(0, 1) ? kStop : kLoop));
    case 0x0D: return static_cast<uint16_t>(pick(0, 0x7F) & ~(pick(0, 1) ? 0 : kStop | kStopped));
    default: return static_cast<uint16_t>(pick(0, 0xFFFF));
    }
}

void random_access(TwinCards& twin, std::mt19937& random, Clock now) {
    auto pick = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    const uint32_t kind = pick(0, 99);
    const uint8_t voice = static_cast<uint8_t>(pick(0, 23));  // some beyond the active voices
    const auto run = [&](auto access) { twin.both(now, access); };
    if (kind < 45) {
        const uint8_t reg = static_cast<uint8_t>(pick(0, 0x0D));
        twin.lazy().now = now;
        twin.lazy().select(voice);
        const uint16_t value = pick_value(twin.lazy(), random, reg);
        run([&](GusBench& b) {
            b.select(voice);
            if (gus_register_is_16bit(reg)) {
                b.write16(reg, value);
            } else {
                b.write8(reg, static_cast<uint8_t>(value));
            }
            return 0;
        });
    } else if (kind < 90) {
        const uint8_t reg = static_cast<uint8_t>(0x80 | pick(0, 0x0D));
        run([&](GusBench& b) {
            b.select(voice);
            return gus_register_is_16bit(reg) ? b.read16(reg) : b.read8(reg);
        });
    } else if (kind < 94) {
        // Anywhere, or on the bytes a voice is reading.
        const GusVoice& reader = twin.lazy().card().voices[voice];
        const uint32_t sample = (reader.pos_frac9 >> 9) + pick(0, 1);
        const uint32_t under = (reader.control & k16Bit) ? ((sample & 0xC0000) | ((sample & 0x1FFFF) << 1)) + pick(0, 1)
                                                         : sample;
        const uint32_t address = (pick(0, 1) ? pick(0, kGusDramBytes - 1) : under) & (kGusDramBytes - 1);
        const uint8_t value = static_cast<uint8_t>(pick(0, 255));
        run([&](GusBench& b) {
            b.poke(address, value);
            return b.peek(address);
        });
    } else if (kind < 96) {
        const uint8_t voices = static_cast<uint8_t>(0xC0 | pick(13, 23));
        run([&](GusBench& b) {
            b.write8(0x0E, voices);
            return 0;
        });
    } else if (kind < 98) {
        // Line output off and on, or the chip held in reset and let run.
        const bool mix = pick(0, 1) == 0;
        const uint8_t value = static_cast<uint8_t>(mix ? (pick(0, 3) == 0 ? 0x0A : 0x08) : (pick(0, 3) == 0 ? 0x06 : 0x07));
        run([&](GusBench& b) {
            if (mix) {
                gus_out8(b.card(), 0x000, value, b.now);
            } else {
                b.write8(0x4C, value);
            }
            return 0;
        });
    } else {
        run([&](GusBench& b) {
            b.flush();
            return 0;
        });
    }
}

void run_twins(uint32_t seed, bool with_sink) {
    std::mt19937 random(seed);
    TwinCards twin(with_sink);
    // The same voices on both: the generator draws from its own copy.
    std::mt19937 setup = random;
    random_voices(twin.lazy(), setup);
    random_voices(twin.eager(), random);
    const uint32_t muted = seed % 4 == 0 ? 0x5555u : 0;
    gus_set_muted_voices(twin.lazy().card(), muted);
    gus_set_muted_voices(twin.eager().card(), muted);
    Clock now = 0;
    for (int access = 0; access < 3000; ++access) {
        // Mostly a few clocks apart as a driver's accesses are, at times a
        // long wait, some longer than the window.
        const uint32_t gap = std::uniform_int_distribution<uint32_t>(0, 99)(random);
        now += gap < 90 ? gap % 8 : (gap < 99 ? gap * 40 : 300000);
        random_access(twin, random, now);
    }
    twin.both(now + 5000, [](GusBench& b) {
        b.flush();
        return 0;
    });
    if (with_sink) {
        ASSERT_EQ(twin.lazy().samples.size(), twin.eager().samples.size());
        const auto differ =
            std::mismatch(twin.eager().samples.begin(), twin.eager().samples.end(), twin.lazy().samples.begin());
        EXPECT_EQ(differ.first, twin.eager().samples.end())
            << "first difference at frame " << (differ.first - twin.eager().samples.begin()) / 2;
    }
    expect_same_voices(twin.lazy().card().voices, twin.eager().card().voices);
}

TEST(GusMixRuns, FramesWaitingForAccessesEqualFramesRenderedBeforeEachAccess) {
    for (uint32_t seed = 201; seed <= 230; ++seed) {
        SCOPED_TRACE(seed);
        run_twins(seed, true);
    }
}

TEST(GusMixRuns, WithoutASinkWaitingFramesStepTheVoicesAsRenderedOnes) {
    for (uint32_t seed = 301; seed <= 320; ++seed) {
        SCOPED_TRACE(seed);
        run_twins(seed, false);
    }
}

}  // namespace
}  // namespace pc::gus_test
