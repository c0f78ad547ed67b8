// The built-in rate converter against libswresample, the converter it
// replaces for renders and recordings: the same samples, to the bit, for the
// card's rates at every voice count and for slower outputs, with any block
// sizes and input lengths down to the shortest.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/front/rate_converter.h"
#include "host/front/sinc_converter.h"

namespace {

constexpr int64_t kCardHz = 617400;  // the card's mixing clock: voices x frame rate

std::vector<int16_t> noise(size_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int16_t> s(frames * 2);
    for (int16_t& v : s) v = static_cast<int16_t>(rng() >> 16);  // full scale: the sums clip
    return s;
}

std::vector<int16_t> through_swr(int64_t in_rate, int64_t out_rate, const std::vector<int16_t>& in, size_t block) {
    front::RateConverter* c = front::converter_open(in_rate, out_rate);
    EXPECT_NE(c, nullptr);
    std::vector<int16_t> out;
    if (!c) return out;
    const size_t frames = in.size() / 2;
    for (size_t at = 0; at < frames; at += block) {
        front::converter_push(*c, in.data() + 2 * at, static_cast<int>(std::min(block, frames - at)), out);
    }
    front::converter_push(*c, nullptr, 0, out);
    front::converter_close(c);
    return out;
}

std::vector<int16_t> through_sinc(int64_t in_rate, int64_t out_rate, const std::vector<int16_t>& in, size_t block) {
    front::SincConverterPtr c = front::sinc_open(in_rate, out_rate);
    EXPECT_NE(c, nullptr);
    std::vector<int16_t> out;
    if (!c) return out;
    const size_t frames = in.size() / 2;
    for (size_t at = 0; at < frames; at += block) {
        front::sinc_push(*c, in.data() + 2 * at, std::min(block, frames - at), out);
    }
    front::sinc_flush(*c, out);
    return out;
}

struct Ratio {
    int64_t in_rate, out_rate;
};

void expect_same(const Ratio& r, size_t frames, size_t block, uint32_t seed) {
    const std::vector<int16_t> in = noise(frames, seed);
    const std::vector<int16_t> want = through_swr(r.in_rate, r.out_rate, in, block);
    const std::vector<int16_t> got = through_sinc(r.in_rate, r.out_rate, in, block);
    ASSERT_EQ(got.size(), want.size()) << r.in_rate << ":" << r.out_rate << " frames " << frames << " block " << block;
    size_t first_bad = 0;
    while (first_bad < got.size() && got[first_bad] == want[first_bad]) ++first_bad;
    EXPECT_EQ(first_bad, got.size()) << r.in_rate << ":" << r.out_rate << " frames " << frames << " block " << block
                                     << ": first difference at sample " << first_bad;
}

TEST(SincConverter, MatchesLibswresampleAtTheCardsRates) {
    std::vector<Ratio> ratios;
    for (int64_t voices = 15; voices <= 32; ++voices) ratios.push_back({kCardHz, voices * 44100});
    // A sound device at 48 kHz; 14 voices to 22050 and 8000 Hz (slower: a longer filter).
    ratios.push_back({kCardHz, 14 * 48000});
    ratios.push_back({kCardHz, 14 * 22050});
    ratios.push_back({kCardHz, 14 * 8000});
    uint32_t seed = 1;
    for (const Ratio& r : ratios) {
        for (size_t block : {size_t{1}, size_t{37}, size_t{4096}}) expect_same(r, 3001, block, seed++);
    }
}

TEST(SincConverter, MatchesLibswresampleOnShortInputs) {
    for (const Ratio& r : {Ratio{kCardHz, 32 * 44100}, Ratio{kCardHz, 15 * 44100}, Ratio{kCardHz, 28 * 44100},
                           Ratio{kCardHz, 14 * 22050}}) {
        for (size_t frames = 1; frames <= 100; ++frames) expect_same(r, frames, 7, static_cast<uint32_t>(frames));
    }
}

// A full-scale square wave at the input's Nyquist follows the signs of the
// half-way phases: their sums pass 2^31 and must wrap as libswresample's do.
TEST(SincConverter, MatchesLibswresampleWhereTheSumsWrap) {
    std::vector<int16_t> in(2 * 2000);
    for (size_t k = 0; k < in.size(); ++k) in[k] = (k / 2 + k / 1000) % 2 ? INT16_MIN : INT16_MAX;
    for (int64_t voices : {16, 28, 32}) {
        const std::vector<int16_t> want = through_swr(kCardHz, voices * 44100, in, 333);
        EXPECT_EQ(through_sinc(kCardHz, voices * 44100, in, 333), want) << voices << " voices";
    }
}

TEST(SincConverter, RefusesRatiosBeyondItsPhases) {
    EXPECT_EQ(front::sinc_open(kCardHz, 32 * 48000), nullptr);  // 1029 : 2560
    EXPECT_NE(front::sinc_open(kCardHz, 32 * 44100), nullptr);  // 7 : 16
}

}  // namespace
