// A voice's run through the widest kernel the processor has (AVX-512,
// AVX2 or the portable lanes) against the chip's own frame-by-frame
// output: every step size up to the windows' limits and past them, and
// run lengths around the kernels' sixteen and eight frames a step, so
// that every tail and every lane is looked at.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/gus_card.h"
#include "machine/gus_voice.h"
#include "tests/gus/gus_test_bench.h"

namespace pc::gus_test {
namespace {

struct KernelCase {
    bool sixteen_bit;
    uint16_t frequency;  // step = frequency / 2 in 512ths of a sample a frame
};

// A forward loop long enough that no run here meets its end.
GusVoice looping_voice(const KernelCase& c, std::mt19937& random) {
    GusVoice voice;
    const uint32_t start = c.sixteen_bit ? 0x40000 : 0x1000;
    voice.control = static_cast<uint8_t>(kLoop | (c.sixteen_bit ? k16Bit : 0));
    voice.frequency = c.frequency;
    voice.start_frac9 = start << kGusFractionBits;
    voice.end_frac9 = (start + 0x10000) << kGusFractionBits;
    voice.pos_frac9 = ((start + 40) << kGusFractionBits) | (random() & 0x1FF);
    voice.volume12 = static_cast<uint16_t>(0x800 + random() % 0x800);
    voice.pan = static_cast<uint8_t>(random() % 16);
    return voice;
}

std::vector<int32_t> chip_run(GusVoice voice, const uint8_t* dram, std::vector<int32_t> mix, int frames,
                              GusVoice& after) {
    for (int frame = 0; frame < frames; ++frame) {
        int32_t left = 0;
        int32_t right = 0;
        gus_voice_levels(voice, gus_voice_sample(voice, dram), left, right);
        mix[2 * frame] += left;
        mix[2 * frame + 1] += right;
        gus_voice_step(voice);
    }
    after = voice;
    return mix;
}

TEST(GusMixKernels, RunsEqualTheChipAtEveryStepAndLength) {
    const KernelCase cases[] = {
        {false, 2}, {false, 200}, {false, 1022}, {false, 1024}, {false, 2048}, {false, 4778}, {false, 4780},
        {false, 9000}, {true, 2}, {true, 700}, {true, 1024}, {true, 2046}, {true, 2048}, {true, 2050}, {true, 5000},
    };
    std::mt19937 random(7);
    std::vector<uint8_t> dram(kGusDramBytes);
    for (uint8_t& byte : dram) byte = static_cast<uint8_t>(random());
    for (const KernelCase& c : cases) {
        for (int frames = 1; frames <= 72; ++frames) {
            SCOPED_TRACE(testing::Message() << (c.sixteen_bit ? "16-bit" : "8-bit") << " frequency " << c.frequency
                                            << ", " << frames << " frames");
            const GusVoice voice = looping_voice(c, random);
            std::vector<int32_t> start(2 * static_cast<size_t>(frames));
            for (int32_t& sum : start) sum = static_cast<int32_t>(random() % 20001) - 10000;
            GusVoice chip_after;
            const std::vector<int32_t> expected = chip_run(voice, dram.data(), start, frames, chip_after);
            GusVoice mixed = voice;
            std::vector<int32_t> got = start;
            gus_mix_voice(mixed, dram.data(), got.data(), frames);
            ASSERT_EQ(got, expected);
            ASSERT_EQ(mixed.pos_frac9, chip_after.pos_frac9);
        }
    }
}

}  // namespace
}  // namespace pc::gus_test
