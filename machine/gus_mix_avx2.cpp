// GF1 mixing runs on AVX2, eight frames a step, to the bit as the portable
// runs in gus_mix.cpp: only built where the mixer dispatches to them.
#include "machine/gus_mix_lanes.h"

#if GUS_AVX2_KERNELS
#include <immintrin.h>

#include "machine/gus_voice.h"

namespace pc {

namespace {

// Runs on AVX2, eight frames a step. 8-bit pairs come as (256 s0, 256 s1)
// in two 16-bit lanes (the bytes moved to the high bytes), so one
// multiply-add with (256 - w, w) makes 256 times s0 (256 - w) + s1 w.
// 16-bit: s0 (256 - w) and s1 w by multiply-adds with one weight zeroed,
// each cut towards zero to a 256th as the chip does. Each side's gain is a
// multiply-add with (factor, 0) and a shift.
struct GusAvx2Mix {
    __m256i left_factor;
    __m256i right_factor;
    __m128i left_shift;
    __m128i right_shift;
    __m256i at;    // the eight frames' positions
    __m256i step;  // eight frames' worth of position
};

__attribute__((target("avx2"))) inline GusAvx2Mix gus_avx2_mix(uint32_t pos, int32_t delta, GusLaneGain left,
                                                               GusLaneGain right) {
    return {_mm256_set1_epi32(left.factor),
            _mm256_set1_epi32(right.factor),
            _mm_cvtsi32_si128(left.shift),
            _mm_cvtsi32_si128(right.shift),
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(pos)),
                             _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(delta))),
            _mm256_set1_epi32(8 * delta)};
}

// t / 256 as C++ divides: towards zero.
__attribute__((target("avx2"))) inline __m256i gus_toward_zero_256th(__m256i t) {
    return _mm256_srai_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(_mm256_srai_epi32(t, 31), 24)), 8);
}

// Eight frames from their pairs onto the accumulators; the positions move on.
template <bool kSixteenBit>
__attribute__((target("avx2"))) inline void gus_avx2_mix_eight(GusAvx2Mix& m, __m256i pair, int32_t* mix) {
    const __m256i whole = _mm256_set1_epi32(256);
    const __m256i weight = _mm256_and_si256(_mm256_srli_epi32(m.at, 1), _mm256_set1_epi32(0xFF));
    __m256i sample;
    if constexpr (kSixteenBit) {
        const __m256i s0_part = _mm256_madd_epi16(pair, _mm256_sub_epi32(whole, weight));
        const __m256i s1_part = _mm256_madd_epi16(pair, _mm256_slli_epi32(weight, 16));
        sample = _mm256_add_epi32(gus_toward_zero_256th(s0_part), gus_toward_zero_256th(s1_part));
    } else {
        const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(whole, weight), _mm256_slli_epi32(weight, 16));
        sample = _mm256_srai_epi32(_mm256_madd_epi16(pair, weights), 8);
    }
    const __m256i l = _mm256_sra_epi32(_mm256_madd_epi16(sample, m.left_factor), m.left_shift);
    const __m256i r = _mm256_sra_epi32(_mm256_madd_epi16(sample, m.right_factor), m.right_shift);
    const __m256i low = _mm256_unpacklo_epi32(l, r);   // frames 0, 1 | 4, 5
    const __m256i high = _mm256_unpackhi_epi32(l, r);  // frames 2, 3 | 6, 7
    auto* out = reinterpret_cast<__m256i*>(mix);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_permute2x128_si256(low, high, 0x20)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), _mm256_permute2x128_si256(low, high, 0x31)));
    m.at = _mm256_add_epi32(m.at, m.step);
}

}  // namespace

template <bool kSixteenBit>
__attribute__((target("avx2"))) int gus_mix_fetched_avx2(const uint32_t* pairs, uint32_t pos, int32_t delta,
                                                         GusLaneGain left, GusLaneGain right, int32_t* mix,
                                                         int frames) {
    // 8-bit: (s0, s1) bytes to the high bytes of their 16-bit lanes.
    const __m256i spread = _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13,
                                            -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13);
    GusAvx2Mix m = gus_avx2_mix(pos, delta, left, right);
    int frame = 0;
    for (; frame + 8 <= frames; frame += 8) {
        __m256i pair = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + frame));
        if constexpr (!kSixteenBit) pair = _mm256_shuffle_epi8(pair, spread);
        gus_avx2_mix_eight<kSixteenBit>(m, pair, mix + 2 * frame);
    }
    return frame;
}

template <bool kSixteenBit>
__attribute__((target("avx2"))) int gus_mix_window_avx2(const uint8_t* samples, uint32_t pos, int32_t delta,
                                                        GusLaneGain left, GusLaneGain right, int32_t* mix,
                                                        int frames) {
    constexpr uint32_t kSampleBytes = kSixteenBit ? 2 : 1;
    const __m256i broadcast = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12,
                                               0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    // Per frame's four bytes: 8-bit (zero, s0, zero, s1); 16-bit the two words.
    const __m256i pick = _mm256_set1_epi32(kSixteenBit ? 0x03020100 : 0x01800080);
    GusAvx2Mix m = gus_avx2_mix(pos, delta, left, right);
    int frame = 0;
    for (; frame + 8 <= frames; frame += 8) {
        const uint32_t first = (pos + static_cast<uint32_t>(frame * delta)) >> kGusFractionBits;
        const uint32_t fifth = (pos + static_cast<uint32_t>((frame + 4) * delta)) >> kGusFractionBits;
        const __m256i window = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + kSampleBytes * first))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + kSampleBytes * fifth)), 1);
        __m256i offset = _mm256_sub_epi32(_mm256_srli_epi32(m.at, kGusFractionBits),
                                          _mm256_setr_epi32(int32_t(first), int32_t(first), int32_t(first), int32_t(first),
                                                            int32_t(fifth), int32_t(fifth), int32_t(fifth), int32_t(fifth)));
        if constexpr (kSixteenBit) offset = _mm256_slli_epi32(offset, 1);
        const __m256i pair = _mm256_shuffle_epi8(window, _mm256_add_epi8(_mm256_shuffle_epi8(offset, broadcast), pick));
        gus_avx2_mix_eight<kSixteenBit>(m, pair, mix + 2 * frame);
    }
    return frame;
}

template int gus_mix_fetched_avx2<false>(const uint32_t*, uint32_t, int32_t, GusLaneGain, GusLaneGain, int32_t*, int);
template int gus_mix_fetched_avx2<true>(const uint32_t*, uint32_t, int32_t, GusLaneGain, GusLaneGain, int32_t*, int);
template int gus_mix_window_avx2<false>(const uint8_t*, uint32_t, int32_t, GusLaneGain, GusLaneGain, int32_t*, int);
template int gus_mix_window_avx2<true>(const uint8_t*, uint32_t, int32_t, GusLaneGain, GusLaneGain, int32_t*, int);

}  // namespace pc

#endif
