// GF1 mixing: log-volume gain, pan attenuation, per-side sum and the DAC.
#include <algorithm>

#include "machine/gus_card.h"

namespace pc {

namespace {

constexpr int kPanPositions = 16;
constexpr int kPanMute = -1;  // the last entry silences the side
// Attenuation in 12-bit volume units (256 = one exponent step = 6.02 dB).
constexpr std::array<int, kPanPositions> kPanAttenuation = {
    0, 32, 64, 96, 128, 144, 192, 224, 256, 336, 400, 480, 608, 736, 1024, kPanMute};

constexpr int kMantissaBits = 8;
constexpr int kMantissaMask = 0xFF;
constexpr int kMaxExponent = 15;

int32_t gus_side_level(int32_t sample, int volume12, int attenuation) {
    if (attenuation == kPanMute) {
        return 0;
    }
    return gus_apply_gain(sample, volume12 - attenuation);
}

int16_t gus_saturate(int32_t sum) {
    return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX));
}

bool gus_voice_still(const GusVoice& voice) {
    return gus_voice_frozen(voice) && gus_ramp_frozen(voice);
}

// Frozen voices put out a constant; sum them once and list the others.
void gus_collect_voices(GusCard& card) {
    card.still_left = 0;
    card.still_right = 0;
    card.moving_count = 0;
    for (uint32_t number = 0; number < card.active_voices; ++number) {
        const GusVoice& voice = card.voices[number];
        if (gus_voice_still(voice)) {
            int32_t left = 0;
            int32_t right = 0;
            gus_voice_levels(voice, gus_voice_sample(voice, card.dram), left, right);
            card.still_left += left;
            card.still_right += right;
        } else {
            card.moving[card.moving_count++] = static_cast<uint8_t>(number);
        }
    }
    card.still_valid = true;
}

// One frame of the moving voices: output at the current state, then step.
void gus_mix_moving(GusCard& card, int32_t& left, int32_t& right) {
    for (int index = 0; index < card.moving_count; ++index) {
        GusVoice& voice = card.voices[card.moving[index]];
        int32_t voice_left = 0;
        int32_t voice_right = 0;
        gus_voice_levels(voice, gus_voice_sample(voice, card.dram), voice_left, voice_right);
        left += voice_left;
        right += voice_right;
        gus_voice_step(voice);
        gus_ramp_step(voice);
        if (gus_voice_still(voice)) {
            card.still_valid = false;
        }
    }
}

void gus_emit(GusCard& card, int32_t left, int32_t right) {
    if (!card.sink) {
        return;
    }
    const bool audible = (card.reset & kGusResetDac) != 0 && (card.mix_control & kGusMixLineOutOff) == 0;
    card.pending.push_back(audible ? gus_saturate(left) : 0);
    card.pending.push_back(audible ? gus_saturate(right) : 0);
}

}  // namespace

// (256 + m) x 2^(e - 24): the sample times (256 + m), shifted right by 9,
// then arithmetically by 15 - e. Below the bottom of the scale is silence.
int32_t gus_apply_gain(int32_t sample, int volume12) {
    if (volume12 < 0) {
        return 0;
    }
    const int exponent = volume12 >> kMantissaBits;
    const int mantissa = volume12 & kMantissaMask;
    return ((sample * (256 + mantissa)) >> 9) >> (kMaxExponent - exponent);
}

void gus_voice_levels(const GusVoice& voice, int32_t sample, int32_t& left, int32_t& right) {
    const int pan = voice.pan & (kPanPositions - 1);
    left = gus_side_level(sample, voice.volume12, kPanAttenuation[pan]);
    right = gus_side_level(sample, voice.volume12, kPanAttenuation[kPanPositions - 1 - pan]);
}

void gus_render_frames(GusCard& card, int64_t frames) {
    if ((card.reset & kGusResetRun) == 0) {
        // Held in reset: nothing is processed, the DAC gets nothing.
        for (int64_t frame = 0; frame < frames; ++frame) {
            gus_emit(card, 0, 0);
        }
        return;
    }
    for (int64_t frame = 0; frame < frames; ++frame) {
        if (!card.still_valid) {
            gus_collect_voices(card);
        }
        if (card.moving_count == 0) {
            // Nothing moves: every remaining frame is the same.
            for (; frame < frames; ++frame) {
                gus_emit(card, card.still_left, card.still_right);
            }
            return;
        }
        int32_t left = card.still_left;
        int32_t right = card.still_right;
        gus_mix_moving(card, left, right);
        gus_emit(card, left, right);
    }
}

}  // namespace pc
