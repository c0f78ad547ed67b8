// The window kernel on AVX-512, sixteen frames a step, to the bit as the
// AVX2 one: the same arithmetic on each 128-bit lane, four windows at once.
#include "machine/gus_mix_lanes.h"

#if GUS_AVX2_KERNELS
#include <immintrin.h>

#include "machine/gus_voice.h"

namespace pc {

namespace {

#define GUS_AVX512 __attribute__((target("avx512f,avx512bw")))

// t / 256 as C++ divides: towards zero.
GUS_AVX512 inline __m512i gus_toward_zero_256th(__m512i t) {
    return _mm512_srai_epi32(_mm512_add_epi32(t, _mm512_srli_epi32(_mm512_srai_epi32(t, 31), 24)), 8);
}

}  // namespace

template <bool kSixteenBit>
GUS_AVX512 int gus_mix_window_avx512(const uint8_t* samples, uint32_t pos, int32_t delta, GusLaneGain left,
                                     GusLaneGain right, int32_t* mix, int frames) {
    constexpr uint32_t kSampleBytes = kSixteenBit ? 2 : 1;
    // A dword's low byte to its four bytes, in every lane.
    const __m512i broadcast =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
    // Per frame's four bytes: 8-bit (zero, s0, zero, s1); 16-bit the two words.
    const __m512i pick = _mm512_set1_epi32(kSixteenBit ? 0x03020100 : 0x01800080);
    const __m512i whole = _mm512_set1_epi32(256);
    const __m512i left_factor = _mm512_set1_epi32(left.factor);
    const __m512i right_factor = _mm512_set1_epi32(right.factor);
    const __m128i left_shift = _mm_cvtsi32_si128(left.shift);
    const __m128i right_shift = _mm_cvtsi32_si128(right.shift);
    // The lanes' (left, right) pairs back in frame order, in 64-bit pieces.
    const __m512i first_half = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i second_half = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    __m512i at = _mm512_add_epi32(
        _mm512_set1_epi32(static_cast<int32_t>(pos)),
        _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                           _mm512_set1_epi32(delta)));
    const __m512i step = _mm512_set1_epi32(16 * delta);
    int frame = 0;
    for (; frame + 16 <= frames; frame += 16) {
        auto window_at = [&](int first) {
            const uint32_t sample = (pos + static_cast<uint32_t>(first * delta)) >> kGusFractionBits;
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + kSampleBytes * sample));
        };
        __m512i window = _mm512_castsi128_si512(window_at(frame));
        window = _mm512_inserti32x4(window, window_at(frame + 4), 1);
        window = _mm512_inserti32x4(window, window_at(frame + 8), 2);
        window = _mm512_inserti32x4(window, window_at(frame + 12), 3);
        // Each frame's sample against its lane's first: where its pair lies in the window.
        const __m512i index = _mm512_srli_epi32(at, kGusFractionBits);
        __m512i offset = _mm512_sub_epi32(index, _mm512_shuffle_epi32(index, _MM_PERM_AAAA));
        if constexpr (kSixteenBit) offset = _mm512_slli_epi32(offset, 1);
        const __m512i pair = _mm512_shuffle_epi8(window, _mm512_add_epi8(_mm512_shuffle_epi8(offset, broadcast), pick));

        const __m512i weight = _mm512_and_si512(_mm512_srli_epi32(at, 1), _mm512_set1_epi32(0xFF));
        __m512i sample;
        if constexpr (kSixteenBit) {
            const __m512i s0_part = _mm512_madd_epi16(pair, _mm512_sub_epi32(whole, weight));
            const __m512i s1_part = _mm512_madd_epi16(pair, _mm512_slli_epi32(weight, 16));
            sample = _mm512_add_epi32(gus_toward_zero_256th(s0_part), gus_toward_zero_256th(s1_part));
        } else {
            const __m512i weights = _mm512_or_si512(_mm512_sub_epi32(whole, weight), _mm512_slli_epi32(weight, 16));
            sample = _mm512_srai_epi32(_mm512_madd_epi16(pair, weights), 8);
        }
        const __m512i l = _mm512_sra_epi32(_mm512_madd_epi16(sample, left_factor), left_shift);
        const __m512i r = _mm512_sra_epi32(_mm512_madd_epi16(sample, right_factor), right_shift);
        const __m512i low = _mm512_unpacklo_epi32(l, r);   // frames 0, 1 | 4, 5 | 8, 9 | 12, 13
        const __m512i high = _mm512_unpackhi_epi32(l, r);  // frames 2, 3 | 6, 7 | 10, 11 | 14, 15
        int32_t* out = mix + 2 * frame;
        _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_loadu_si512(out), _mm512_permutex2var_epi64(low, first_half, high)));
        _mm512_storeu_si512(out + 16, _mm512_add_epi32(_mm512_loadu_si512(out + 16),
                                                       _mm512_permutex2var_epi64(low, second_half, high)));
        at = _mm512_add_epi32(at, step);
    }
    return frame;
}

template int gus_mix_window_avx512<false>(const uint8_t*, uint32_t, int32_t, GusLaneGain, GusLaneGain, int32_t*, int);
template int gus_mix_window_avx512<true>(const uint8_t*, uint32_t, int32_t, GusLaneGain, GusLaneGain, int32_t*, int);

#undef GUS_AVX512

}  // namespace pc

#endif
