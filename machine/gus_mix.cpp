// GF1 mixing: log-volume gain, pan attenuation, per-side sum and the DAC.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/gus_card.h"
#include "machine/gus_mix_lanes.h"
#include "machine/host_cpu.h"
#include "machine/gus_ramp.h"
#include "machine/gus_voice.h"

namespace pc {

namespace {

constexpr int kPanPositions = 16;
constexpr int kPanMute = -1;  // the last entry silences the side
// Attenuation in 12-bit volume units (256 = one exponent step = 6.02 dB).
constexpr std::array<int, kPanPositions> kPanAttenuation = {
    0, 32, 64, 96, 128, 144, 192, 224, 256, 336, 400, 480, 608, 736, 1024, kPanMute};

constexpr int kMantissaBits = 8;
constexpr int kMantissaMask = 0xFF;

// A side's gain as one multiply and one constant shift: the chip's two
// right shifts (by 9, then by 15 - e) compose into one arithmetic shift by
// 24 - e, and shifting the multiplier left by e first makes that shift 24
// for every volume (floor division by a power of two either way, so the
// result is the same to the bit).
constexpr int kGainShift = 24;

struct GusGain {
    int64_t multiplier = 0;  // (256 + m) << e, or 0 for silence
};

struct GusPanGains {
    GusGain left;
    GusGain right;
};

// Below the bottom of the scale is silence.
GusGain gus_gain_of(int volume12) {
    if (volume12 < 0) {
        return {};
    }
    return {static_cast<int64_t>(256 + (volume12 & kMantissaMask)) << (volume12 >> kMantissaBits)};
}

int32_t gus_gained(int32_t sample, GusGain gain) {
    return static_cast<int32_t>((sample * gain.multiplier) >> kGainShift);
}

GusGain gus_side_gain(int volume12, int attenuation) {
    return attenuation == kPanMute ? GusGain{} : gus_gain_of(volume12 - attenuation);
}

GusPanGains gus_pan_gains(const GusVoice& voice) {
    const int pan = voice.pan & (kPanPositions - 1);
    return {gus_side_gain(voice.volume12, kPanAttenuation[pan]),
            gus_side_gain(voice.volume12, kPanAttenuation[kPanPositions - 1 - pan])};
}

// One frame as the chip runs it: output at the current state, then both
// steps.
void gus_mix_frame(GusVoice& voice, const uint8_t* dram, int32_t* mix) {
    const GusPanGains gains = gus_pan_gains(voice);
    const int32_t sample = gus_voice_sample(voice, dram);
    mix[0] += gus_gained(sample, gains.left);
    mix[1] += gus_gained(sample, gains.right);
    gus_voice_step(voice);
    gus_ramp_step(voice);
}

// Steps a voice takes before one could meet a bound; a stopped one has no
// bound to meet.
int64_t gus_voice_free_steps(const GusVoice& voice) {
    return gus_voice_frozen(voice) ? INT64_MAX : gus_voice_free_frames(voice);
}

int32_t gus_voice_delta(const GusVoice& voice) {
    if (gus_voice_frozen(voice)) return 0;
    return (voice.control & kGusVoiceBackward) ? -(voice.frequency >> 1) : (voice.frequency >> 1);
}

// Frames in which the position moves without meeting a bound: a plain
// add, no end test.
template <bool kSixteenBit>
void gus_mix_free_run(GusVoice& voice, const uint8_t* dram, const GusPanGains& gains, int32_t* mix, int frames) {
    const int32_t delta = gus_voice_delta(voice);
    uint32_t pos = voice.pos_frac9;
    for (int frame = 0; frame < frames; ++frame) {
        const int32_t sample = gus_interpolate<kSixteenBit>(dram, pos);
        mix[2 * frame] += gus_gained(sample, gains.left);
        mix[2 * frame + 1] += gus_gained(sample, gains.right);
        pos = static_cast<uint32_t>(static_cast<int32_t>(pos) + delta);
    }
    voice.pos_frac9 = pos;
}

GusLaneGain gus_lane_gain(GusGain gain) {
    if (gain.multiplier == 0) return {};
    const int exponent = std::bit_width(static_cast<uint64_t>(gain.multiplier)) - 9;
    return {static_cast<int32_t>(gain.multiplier >> exponent), kGainShift - exponent};
}

// Two neighbouring samples as one little-endian load: bytes for 8-bit data,
// words for 16-bit data.
template <bool kSixteenBit>
uint32_t gus_load_pair(const uint8_t* at) {
    constexpr size_t kBytes = kSixteenBit ? 4 : 2;
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t value = 0;
        std::memcpy(&value, at, kBytes);
        return value;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < kBytes; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}


// The arithmetic of a run on samples already fetched: no memory but the
// accumulators, so the compiler mixes several frames at once.
template <bool kSixteenBit>
[[gnu::always_inline]] inline void gus_lanes_body(const uint32_t* pairs, uint32_t pos, int32_t delta, GusLaneGain left,
                                                  GusLaneGain right, int32_t* mix, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        const int32_t sample = gus_pair_sample<kSixteenBit>(pairs[frame], pos + static_cast<uint32_t>(frame * delta));
        mix[2 * frame] += (sample * left.factor) >> left.shift;
        mix[2 * frame + 1] += (sample * right.factor) >> right.shift;
    }
}

#if GUS_AVX2_KERNELS
template <bool kSixteenBit>
__attribute__((target("avx2"))) void gus_lanes_avx2(const uint32_t* pairs, uint32_t pos, int32_t delta,
                                                    GusLaneGain left, GusLaneGain right, int32_t* mix, int frames) {
    gus_lanes_body<kSixteenBit>(pairs, pos, delta, left, right, mix, frames);
}

template <bool kSixteenBit>
__attribute__((target("sse4.1"))) void gus_lanes_sse41(const uint32_t* pairs, uint32_t pos, int32_t delta,
                                                       GusLaneGain left, GusLaneGain right, int32_t* mix, int frames) {
    gus_lanes_body<kSixteenBit>(pairs, pos, delta, left, right, mix, frames);
}
#endif

template <bool kSixteenBit>
void gus_mix_fetched_lanes(const uint32_t* pairs, uint32_t pos, int32_t delta, GusLaneGain left, GusLaneGain right,
                           int32_t* mix, int frames) {
#if GUS_AVX2_KERNELS
    if (host_cpu_has_avx2()) return gus_lanes_avx2<kSixteenBit>(pairs, pos, delta, left, right, mix, frames);
    if (host_cpu_has_sse41()) return gus_lanes_sse41<kSixteenBit>(pairs, pos, delta, left, right, mix, frames);
#endif
    gus_lanes_body<kSixteenBit>(pairs, pos, delta, left, right, mix, frames);
}

template <bool kSixteenBit>
void gus_mix_fetched(const uint32_t* pairs, uint32_t pos, int32_t delta, GusLaneGain left, GusLaneGain right,
                     int32_t* mix, int frames) {
    int done = 0;
#if GUS_AVX2_KERNELS
    if (host_cpu_has_avx2()) {
        done = gus_mix_fetched_avx2<kSixteenBit>(pairs, pos, delta, left, right, mix, frames);
    }
#endif
    gus_mix_fetched_lanes<kSixteenBit>(pairs + done, pos + static_cast<uint32_t>(done * delta), delta, left, right,
                                       mix + 2 * done, frames - done);
}

// A ramp between its bounds on 32-bit lanes: frame k of the run plays at
// the volume after k steps, one update at step `first` and every interval
// after; each side's gain from the volume less its attenuation, as
// gus_side_gain has it (a muted side's attenuation puts it below silence).
struct GusLaneRamp {
    int32_t volume = 0;
    int32_t change = 0;          // per update, signed
    int32_t first = 0;           // the step of the first update
    int32_t interval_shift = 0;  // log2 of the interval
    int32_t left_attenuation = 0;
    int32_t right_attenuation = 0;
};

[[gnu::always_inline]] inline int32_t gus_lane_gained(int32_t sample, int32_t volume12) {
    if (volume12 < 0) return 0;
    return (sample * (256 + (volume12 & kMantissaMask))) >> (kGainShift - (volume12 >> kMantissaBits));
}

template <bool kSixteenBit>
[[gnu::always_inline]] inline void gus_ramp_body(const uint32_t* pairs, uint32_t pos, int32_t delta,
                                                 const GusLaneRamp& ramp, int done, int32_t* mix, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        const int32_t step = done + frame;
        const int32_t updates = step < ramp.first ? 0 : ((step - ramp.first) >> ramp.interval_shift) + 1;
        const int32_t volume = ramp.volume + ramp.change * updates;
        const int32_t sample = gus_pair_sample<kSixteenBit>(pairs[frame], pos + static_cast<uint32_t>(frame * delta));
        mix[2 * frame] += gus_lane_gained(sample, volume - ramp.left_attenuation);
        mix[2 * frame + 1] += gus_lane_gained(sample, volume - ramp.right_attenuation);
    }
}

#if GUS_AVX2_KERNELS
template <bool kSixteenBit>
__attribute__((target("avx2"))) void gus_ramp_avx2(const uint32_t* pairs, uint32_t pos, int32_t delta,
                                                   const GusLaneRamp& ramp, int done, int32_t* mix, int frames) {
    gus_ramp_body<kSixteenBit>(pairs, pos, delta, ramp, done, mix, frames);
}

template <bool kSixteenBit>
__attribute__((target("sse4.1"))) void gus_ramp_sse41(const uint32_t* pairs, uint32_t pos, int32_t delta,
                                                      const GusLaneRamp& ramp, int done, int32_t* mix, int frames) {
    gus_ramp_body<kSixteenBit>(pairs, pos, delta, ramp, done, mix, frames);
}
#endif

template <bool kSixteenBit>
void gus_mix_fetched_ramp(const uint32_t* pairs, uint32_t pos, int32_t delta, const GusLaneRamp& ramp, int done,
                          int32_t* mix, int frames) {
#if GUS_AVX2_KERNELS
    if (host_cpu_has_avx2()) return gus_ramp_avx2<kSixteenBit>(pairs, pos, delta, ramp, done, mix, frames);
    if (host_cpu_has_sse41()) return gus_ramp_sse41<kSixteenBit>(pairs, pos, delta, ramp, done, mix, frames);
#endif
    gus_ramp_body<kSixteenBit>(pairs, pos, delta, ramp, done, mix, frames);
}

// Where a run's samples lie when its addresses (and the next one) need no
// wrapping, so that they read as a plain array: 8-bit data below the top of
// DRAM; 16-bit data inside one 128K-word stretch of a bank (the bank bits
// and the dropped address bit 17 fixed), the position taken relative to
// the stretch.
struct GusArraySpan {
    const uint8_t* samples = nullptr;
    uint32_t stretch = 0;  // the address the relative positions count from
};

template <bool kSixteenBit>
bool gus_array_span(const GusVoice& voice, const uint8_t* dram, int frames, GusArraySpan& span) {
    const int64_t first = voice.pos_frac9;
    const int64_t last = first + int64_t{gus_voice_delta(voice)} * (frames - 1);
    const uint32_t low = static_cast<uint32_t>(std::min(first, last) >> kGusFractionBits);
    const uint32_t high = static_cast<uint32_t>(std::max(first, last) >> kGusFractionBits) + 1;
    if constexpr (kSixteenBit) {
        if ((low >> 17) != (high >> 17)) return false;
        span = {dram + (low & kGusBankMask), low & ~kGusBankWordMask};
    } else {
        if (high > kGusSampleAddressMask) return false;
        span = {dram, 0};
    }
    return true;
}

// A run's samples fetched a batch at a time, each batch then mixed by
// mix_batch(pairs, relative position, frames done, batch); the position
// moves on.
template <bool kSixteenBit, typename MixBatch>
void gus_fetch_batches(GusVoice& voice, const GusArraySpan& span, int frames, MixBatch mix_batch) {
    constexpr size_t kSampleBytes = kSixteenBit ? 2 : 1;
    constexpr int kBatch = 64;
    std::array<uint32_t, kBatch> pairs;
    const int32_t delta = gus_voice_delta(voice);
    uint32_t pos = voice.pos_frac9 - (span.stretch << kGusFractionBits);
    for (int done = 0; done < frames; done += kBatch) {
        const int batch = std::min(kBatch, frames - done);
        uint32_t at = pos;
        for (int frame = 0; frame < batch; ++frame) {
            pairs[frame] = gus_load_pair<kSixteenBit>(span.samples + kSampleBytes * (at >> kGusFractionBits));
            at = static_cast<uint32_t>(static_cast<int32_t>(at) + delta);
        }
        mix_batch(pairs.data(), pos, done, batch);
        pos = at;
    }
    voice.pos_frac9 = pos + (span.stretch << kGusFractionBits);
}

template <bool kSixteenBit>
bool gus_mix_array_run(GusVoice& voice, const uint8_t* dram, const GusPanGains& gains, int32_t* mix, int frames) {
    GusArraySpan span;
    if (!gus_array_span<kSixteenBit>(voice, dram, frames, span)) return false;
    const int32_t delta = gus_voice_delta(voice);
    const GusLaneGain left = gus_lane_gain(gains.left);
    const GusLaneGain right = gus_lane_gain(gains.right);
    int windowed = 0;
#if GUS_AVX2_KERNELS
    // The last window may read up to 16 bytes past the run's last pair:
    // only where DRAM goes on that far.
    const uint32_t relative = voice.pos_frac9 - (span.stretch << kGusFractionBits);
    const uint64_t last_byte = (kSixteenBit ? 2 : 1) * (uint64_t{relative} + int64_t{delta} * frames) / (1u << kGusFractionBits) +
                               kGusWindowBytes + 4;
    if (delta >= 0 && delta <= (kSixteenBit ? kGusWindowMaxDelta16 : kGusWindowMaxDelta8) &&
        static_cast<uint64_t>(span.samples - dram) + last_byte < kGusDramBytes && host_cpu_has_avx2()) {
        if (host_cpu_has_avx512bw()) {
            windowed = gus_mix_window_avx512<kSixteenBit>(span.samples, relative, delta, left, right, mix, frames);
        }
        windowed += gus_mix_window_avx2<kSixteenBit>(span.samples, relative + static_cast<uint32_t>(windowed * delta),
                                                     delta, left, right, mix + 2 * windowed, frames - windowed);
        voice.pos_frac9 += static_cast<uint32_t>(windowed * delta);
    }
#endif
    gus_fetch_batches<kSixteenBit>(voice, span, frames - windowed,
                                   [&](const uint32_t* pairs, uint32_t pos, int done, int batch) {
                                       gus_mix_fetched<kSixteenBit>(pairs, pos, delta, left, right,
                                                                    mix + 2 * (windowed + done), batch);
                                   });
    return true;
}

// A frozen voice's constant onto the accumulators.
[[gnu::always_inline]] inline void gus_add_pair_body(int32_t* mix, int frames, int32_t left, int32_t right) {
    for (int frame = 0; frame < frames; ++frame) {
        mix[2 * frame] += left;
        mix[2 * frame + 1] += right;
    }
}

#if GUS_AVX2_KERNELS
__attribute__((target("avx2"))) void gus_add_pair_avx2(int32_t* mix, int frames, int32_t left, int32_t right) {
    gus_add_pair_body(mix, frames, left, right);
}
#endif

void gus_add_pair(int32_t* mix, int frames, int32_t left, int32_t right) {
#if GUS_AVX2_KERNELS
    if (host_cpu_has_avx2()) return gus_add_pair_avx2(mix, frames, left, right);
#endif
    gus_add_pair_body(mix, frames, left, right);
}

// A voice at a fixed volume: free runs between the frames that meet a bound.
void gus_mix_steady(GusVoice& voice, const uint8_t* dram, int32_t* mix, int frames) {
    const GusPanGains gains = gus_pan_gains(voice);
    int frame = 0;
    while (frame < frames) {
        if (gus_voice_frozen(voice)) {
            const int32_t sample = gus_voice_sample(voice, dram);
            const int32_t left = gus_gained(sample, gains.left);
            const int32_t right = gus_gained(sample, gains.right);
            gus_add_pair(mix + 2 * frame, frames - frame, left, right);
            return;
        }
        const int run = static_cast<int>(std::min<int64_t>(gus_voice_free_frames(voice), frames - frame));
        if (voice.control & kGusVoice16Bit) {
            if (run > 0 && !gus_mix_array_run<true>(voice, dram, gains, mix + 2 * frame, run)) {
                gus_mix_free_run<true>(voice, dram, gains, mix + 2 * frame, run);
            }
        } else if (run > 0 && !gus_mix_array_run<false>(voice, dram, gains, mix + 2 * frame, run)) {
            gus_mix_free_run<false>(voice, dram, gains, mix + 2 * frame, run);
        }
        frame += run;
        if (frame < frames) {
            const int32_t sample = gus_voice_sample(voice, dram);
            mix[2 * frame] += gus_gained(sample, gains.left);
            mix[2 * frame + 1] += gus_gained(sample, gains.right);
            gus_voice_step(voice);
            ++frame;
        }
    }
}

// Frames of a ramping voice in which neither the position nor the volume
// meets a bound: plain adds, the gains taken from the volume as it moves.
template <bool kSixteenBit>
void gus_mix_ramp_run(GusVoice& voice, const uint8_t* dram, int32_t* mix, int frames) {
    const int pan = voice.pan & (kPanPositions - 1);
    const int left_attenuation = kPanAttenuation[pan];
    const int right_attenuation = kPanAttenuation[kPanPositions - 1 - pan];
    const int32_t delta = gus_voice_delta(voice);
    const int interval = static_cast<int>(gus_ramp_interval(voice));
    const int increment = voice.ramp_rate & kGusRampIncrementMask;
    const int change = (voice.ramp_control & kGusRampDown) ? -increment : increment;
    uint32_t pos = voice.pos_frac9;
    int volume = voice.volume12;
    int wait = voice.ramp_wait_frames;
    for (int frame = 0; frame < frames; ++frame) {
        const int32_t sample = gus_interpolate<kSixteenBit>(dram, pos);
        mix[2 * frame] += gus_gained(sample, gus_side_gain(volume, left_attenuation));
        mix[2 * frame + 1] += gus_gained(sample, gus_side_gain(volume, right_attenuation));
        pos = static_cast<uint32_t>(static_cast<int32_t>(pos) + delta);
        if (++wait >= interval) {
            wait = 0;
            volume += change;
        }
    }
    voice.pos_frac9 = pos;
    voice.volume12 = static_cast<uint16_t>(volume);
    voice.ramp_wait_frames = static_cast<uint16_t>(wait);
}

// A ramp run whose samples read as a plain array, mixed a batch at a time.
template <bool kSixteenBit>
bool gus_mix_ramp_array_run(GusVoice& voice, const uint8_t* dram, int32_t* mix, int frames) {
    GusArraySpan span;
    if (!gus_array_span<kSixteenBit>(voice, dram, frames, span)) return false;
    // Below the bottom of the scale whatever the volume: silence.
    constexpr int32_t kMutedAttenuation = 1 << 16;
    const int pan = voice.pan & (kPanPositions - 1);
    const int left = kPanAttenuation[pan];
    const int right = kPanAttenuation[kPanPositions - 1 - pan];
    const int32_t increment = voice.ramp_rate & kGusRampIncrementMask;
    GusLaneRamp ramp;
    ramp.volume = voice.volume12;
    ramp.change = (voice.ramp_control & kGusRampDown) ? -increment : increment;
    ramp.first = static_cast<int32_t>(gus_ramp_steps_to_update(voice));
    ramp.interval_shift = 3 * (voice.ramp_rate >> kGusRampIntervalShift);
    ramp.left_attenuation = left == kPanMute ? kMutedAttenuation : left;
    ramp.right_attenuation = right == kPanMute ? kMutedAttenuation : right;
    const int32_t delta = gus_voice_delta(voice);
    gus_fetch_batches<kSixteenBit>(voice, span, frames, [&](const uint32_t* pairs, uint32_t pos, int done, int batch) {
        gus_mix_fetched_ramp<kSixteenBit>(pairs, pos, delta, ramp, done, mix + 2 * done, batch);
    });
    gus_ramp_advance(voice, frames);
    return true;
}

// A voice under a running ramp: runs between the frames in which the
// position or the volume meets a bound, and the chip's own steps on those.
void gus_mix_ramping(GusVoice& voice, const uint8_t* dram, int32_t* mix, int frames) {
    int frame = 0;
    while (frame < frames) {
        if (gus_ramp_frozen(voice)) {
            gus_mix_steady(voice, dram, mix + 2 * frame, frames - frame);
            return;
        }
        const int run = static_cast<int>(
            std::min({gus_voice_free_steps(voice), gus_ramp_free_frames(voice), int64_t{frames - frame}}));
        if (voice.control & kGusVoice16Bit) {
            if (run > 0 && !gus_mix_ramp_array_run<true>(voice, dram, mix + 2 * frame, run)) {
                gus_mix_ramp_run<true>(voice, dram, mix + 2 * frame, run);
            }
        } else if (run > 0 && !gus_mix_ramp_array_run<false>(voice, dram, mix + 2 * frame, run)) {
            gus_mix_ramp_run<false>(voice, dram, mix + 2 * frame, run);
        }
        frame += run;
        if (frame < frames) {
            gus_mix_frame(voice, dram, mix + 2 * frame);
            ++frame;
        }
    }
}

}  // namespace

// A stretch of frames of one moving voice, added to the accumulators:
// output at the current state, then step. A voice that freezes on the way
// puts out the same in this path as in the still sum, so it may finish
// the stretch here. Works on a copy so the DRAM pointer cannot alias it.
void gus_mix_voice(GusVoice& stored, const uint8_t* dram, int32_t* mix, int frames) {
    GusVoice voice = stored;
    // Only the host restarts a stopped ramp, so the volume stays fixed here.
    if (gus_ramp_frozen(voice)) {
        gus_mix_steady(voice, dram, mix, frames);
    } else {
        gus_mix_ramping(voice, dram, mix, frames);
    }
    stored = voice;
}

namespace {

// Without a sink only the state matters: a free run is one add.
void gus_advance_steady(GusVoice& voice, int frames) {
    int frame = 0;
    while (frame < frames && !gus_voice_frozen(voice)) {
        const int run = static_cast<int>(std::min<int64_t>(gus_voice_free_frames(voice), frames - frame));
        voice.pos_frac9 = static_cast<uint32_t>(voice.pos_frac9 + int64_t{gus_voice_delta(voice)} * run);
        frame += run;
        if (frame < frames) {
            gus_voice_step(voice);
            ++frame;
        }
    }
}

}  // namespace

// A ramp between its bounds is as plain: its updates counted, not stepped.
void gus_advance_voice(GusVoice& voice, int frames) {
    int frame = 0;
    while (frame < frames) {
        if (gus_ramp_frozen(voice)) {
            gus_advance_steady(voice, frames - frame);
            return;
        }
        const int run = static_cast<int>(
            std::min({gus_voice_free_steps(voice), gus_ramp_free_frames(voice), int64_t{frames - frame}}));
        voice.pos_frac9 = static_cast<uint32_t>(voice.pos_frac9 + int64_t{gus_voice_delta(voice)} * run);
        gus_ramp_advance(voice, run);
        frame += run;
        if (frame < frames) {
            gus_voice_step(voice);
            gus_ramp_step(voice);
            ++frame;
        }
    }
}

// (256 + m) x 2^(e - 24): the sample times (256 + m), shifted right by 9,
// then arithmetically by 15 - e.
int32_t gus_apply_gain(int32_t sample, int volume12) { return gus_gained(sample, gus_gain_of(volume12)); }

void gus_voice_levels(const GusVoice& voice, int32_t sample, int32_t& left, int32_t& right) {
    const GusPanGains gains = gus_pan_gains(voice);
    left = gus_gained(sample, gains.left);
    right = gus_gained(sample, gains.right);
}

int16_t gus_saturate(int32_t sum) {
    return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX));
}

namespace {

#if GUS_AVX2_KERNELS
// Sixteen samples a step: the pack works in each 128-bit half, so the
// halves' quarters are put back in order after it.
__attribute__((target("avx2"))) int gus_pack_avx2(int32_t* mix, int16_t* out, int samples, int32_t left,
                                                  int32_t right) {
    const __m256i still = _mm256_setr_epi32(left, right, left, right, left, right, left, right);
    const __m256i zero = _mm256_setzero_si256();
    int index = 0;
    for (; index + 16 <= samples; index += 16) {
        auto* at = reinterpret_cast<__m256i*>(mix + index);
        const __m256i low = _mm256_add_epi32(_mm256_loadu_si256(at), still);
        const __m256i high = _mm256_add_epi32(_mm256_loadu_si256(at + 1), still);
        _mm256_storeu_si256(at, zero);
        _mm256_storeu_si256(at + 1, zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + index),
                            _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8));
    }
    return index;
}
#endif

void gus_pack_frames(int32_t* mix, int16_t* out, int frames, int32_t left, int32_t right) {
    int index = 0;
#if GUS_AVX2_KERNELS
    if (host_cpu_has_avx2()) index = gus_pack_avx2(mix, out, 2 * frames, left, right);
#endif
#if defined(__SSE2__)
    // Eight samples a step by the processor's own saturating pack.
    const __m128i still = _mm_setr_epi32(left, right, left, right);
    for (; index + 8 <= 2 * frames; index += 8) {
        auto* at = reinterpret_cast<__m128i*>(mix + index);
        const __m128i low = _mm_add_epi32(_mm_loadu_si128(at), still);
        const __m128i high = _mm_add_epi32(_mm_loadu_si128(at + 1), still);
        _mm_storeu_si128(at, _mm_setzero_si128());
        _mm_storeu_si128(at + 1, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index), _mm_packs_epi32(low, high));
    }
#endif
    for (; index < 2 * frames; index += 2) {
        out[index] = gus_saturate(mix[index] + left);
        out[index + 1] = gus_saturate(mix[index + 1] + right);
        mix[index] = 0;
        mix[index + 1] = 0;
    }
}

}  // namespace

void gus_pack_spans(int32_t* mix, int16_t* out, int frames, const std::vector<GusStillSpan>& spans) {
    for (size_t i = 0; i < spans.size(); ++i) {
        const int from = spans[i].from;
        const int to = i + 1 < spans.size() ? spans[i + 1].from : frames;
        gus_pack_frames(mix + 2 * from, out + 2 * from, to - from, spans[i].left, spans[i].right);
    }
}

void gus_add_still_span(std::vector<GusStillSpan>& spans, int from, int32_t left, int32_t right) {
    if (!spans.empty() && spans.back().left == left && spans.back().right == right) return;
    spans.push_back({from, left, right});
}

namespace {

// The pair as one word, so that the loop stores whole vectors.
template <class Sample, class Pair>
[[gnu::always_inline]] inline void fill_pairs_body(Sample* out, int frames, Sample left, Sample right) {
    Sample pair[2] = {left, right};
    Pair word;
    std::memcpy(&word, pair, sizeof word);
    for (int frame = 0; frame < frames; ++frame) std::memcpy(out + 2 * frame, &word, sizeof word);
}

#if GUS_AVX2_KERNELS
template <class Sample, class Pair>
__attribute__((target("avx2"))) void fill_pairs_avx2(Sample* out, int frames, Sample left, Sample right) {
    fill_pairs_body<Sample, Pair>(out, frames, left, right);
}
#endif

template <class Sample, class Pair>
void fill_pairs(Sample* out, int frames, Sample left, Sample right) {
#if GUS_AVX2_KERNELS
    if (host_cpu_has_avx2()) return fill_pairs_avx2<Sample, Pair>(out, frames, left, right);
#endif
    fill_pairs_body<Sample, Pair>(out, frames, left, right);
}

}  // namespace

void gus_fill_frames(int32_t* out, int frames, int32_t left, int32_t right) {
    fill_pairs<int32_t, uint64_t>(out, frames, left, right);
}

void gus_fill_frames(int16_t* out, int frames, int16_t left, int16_t right) {
    fill_pairs<int16_t, uint32_t>(out, frames, left, right);
}

}  // namespace pc
