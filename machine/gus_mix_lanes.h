// GF1 mixing on lanes: what the portable runs (gus_mix.cpp) and the AVX2
// kernels (gus_mix_avx2.cpp) share, and the kernels' entry points.
#pragma once

#include <cstdint>

namespace pc {

// Wider lanes where the processor has them: the lane loops are built for
// AVX2, SSE4.1 and plain x86-64, chosen on first use (GCC; clang and the
// sanitizers get the plain build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define GUS_AVX2_KERNELS 1
#else
#define GUS_AVX2_KERNELS 0
#endif

// A side's gain on 32-bit lanes: (256 + m) times any sample fits in 32
// bits, and shifting that right by 24 - e is the same floor as the 64-bit
// form's shift by 24.
struct GusLaneGain {
    int32_t factor = 0;  // 256 + m, or 0 for silence
    int32_t shift = 0;   // 24 - e
};

#if GUS_AVX2_KERNELS
// A run's pairs already fetched (gus_load_pair's layout, one a frame), mixed
// onto interleaved accumulators from relative position `pos`. The frames
// it did: whole eights, the rest left to the portable run.
template <bool kSixteenBit>
__attribute__((target("avx2"))) int gus_mix_fetched_avx2(const uint32_t* pairs, uint32_t pos, int32_t delta, GusLaneGain left, GusLaneGain right,
                                                                                         int32_t* mix, int frames);

// A run stepping forward by little enough that four frames' pairs lie in
// 16 bytes: each half of the register loads its 16 bytes once and picks
// the pairs out by a byte shuffle, so the fetch needs no pass of its own.
// The frames it did; it reads up to kGusWindowBytes past the run's last
// pair.
// Over four frames the pairs lie less than 3 steps + 1 samples apart, so the
// last pair ends inside the 16 bytes up to 4 2/3 samples a frame (8-bit: 14
// bytes apart at most) and up to 2 (16-bit: 6 words apart at most).
inline constexpr int32_t kGusWindowMaxDelta8 = 2389;   // 14 / 3 samples a frame, in 512ths
inline constexpr int32_t kGusWindowMaxDelta16 = 1024;  // 2 samples a frame
inline constexpr uint32_t kGusWindowBytes = 16;

template <bool kSixteenBit>
__attribute__((target("avx2"))) int gus_mix_window_avx2(const uint8_t* samples, uint32_t pos, int32_t delta, GusLaneGain left, GusLaneGain right,
                                                        int32_t* mix, int frames);
// The same sixteen frames a step on AVX-512, each 128-bit lane a window of
// its own: whole sixteens, the rest left to the AVX2 kernel.
template <bool kSixteenBit>
__attribute__((target("avx512f,avx512bw"))) int gus_mix_window_avx512(const uint8_t* samples, uint32_t pos,
                                                                       int32_t delta, GusLaneGain left,
                                                                       GusLaneGain right, int32_t* mix, int frames);
#endif

}  // namespace pc
