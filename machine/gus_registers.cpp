// GF1 register file: global and per-voice registers as the host sees them.
#include <algorithm>

#include "machine/gus_card.h"
#include "machine/gus_ramp.h"
#include "machine/gus_voice.h"

namespace pc {

namespace {

constexpr uint16_t kHighMask = 0x1FFF;        // address bits 19..7 in bits 12..0
constexpr int kHighShift = 16;                // where they sit in a 20.9 value
constexpr uint16_t kBoundLowMask = 0xFFE0;    // start/end keep 4 of 9 fraction bits
constexpr uint16_t kFrequencyMask = 0xFFFE;   // bit 0 is ignored
constexpr int kVolumeShift = 4;               // bits 3..0 of 0x09 are ignored
constexpr uint8_t kVoiceNumberMask = 0x1F;    // 0x0E bits 4..0; bits 7..5 ignored
constexpr uint8_t kControlWritable = 0x7F;    // IRQ pending is read only
constexpr uint8_t kPanMask = 0x0F;
constexpr uint32_t kDramLowMask = 0xFFFF;
constexpr uint32_t kDramHighNibble = 0x0F;

uint32_t gus_set_high(uint32_t value_frac9, uint16_t high) {
    return (value_frac9 & 0xFFFF) | (static_cast<uint32_t>(high & kHighMask) << kHighShift);
}

uint32_t gus_set_low(uint32_t value_frac9, uint16_t low) {
    return (value_frac9 & ~0xFFFFu) | low;
}

uint16_t gus_high_of(uint32_t value_frac9) {
    return static_cast<uint16_t>((value_frac9 >> kHighShift) & kHighMask);
}

void gus_set_active_voices(GusCard& card, uint8_t value, Clock now) {
    card.active_voices_reg = value;
    uint32_t voices = (value & kVoiceNumberMask) + 1u;
    if (voices < kGusMinActiveVoices) {
        voices = kGusMinActiveVoices;
    }
    if (voices == card.active_voices) {
        return;
    }
    // Each block carries one rate; the new rate counts from here.
    gus_render_due(card);
    gus_hand_over(card);
    card.active_voices = voices;
    gus_rebase(card, now);
    card.still_valid = false;
}

void gus_write_voice(GusVoice& voice, uint8_t reg, uint16_t value) {
    const uint8_t byte = static_cast<uint8_t>(value);
    switch (reg) {
    case kGusRegVoiceControl: voice.control = byte & kControlWritable; break;
    case kGusRegFrequency: voice.frequency = value & kFrequencyMask; break;
    case kGusRegStartHigh: voice.start_frac9 = gus_set_high(voice.start_frac9, value); break;
    case kGusRegStartLow: voice.start_frac9 = gus_set_low(voice.start_frac9, value & kBoundLowMask); break;
    case kGusRegEndHigh: voice.end_frac9 = gus_set_high(voice.end_frac9, value); break;
    case kGusRegEndLow: voice.end_frac9 = gus_set_low(voice.end_frac9, value & kBoundLowMask); break;
    case kGusRegRampRate: voice.ramp_rate = byte; break;
    case kGusRegRampStart: voice.ramp_start = byte; break;
    case kGusRegRampEnd: voice.ramp_end = byte; break;
    case kGusRegVolume: voice.volume12 = static_cast<uint16_t>(value >> kVolumeShift); break;
    case kGusRegPositionHigh: voice.pos_frac9 = gus_set_high(voice.pos_frac9, value); break;
    case kGusRegPositionLow: voice.pos_frac9 = gus_set_low(voice.pos_frac9, value); break;
    case kGusRegPan: voice.pan = byte & kPanMask; break;
    case kGusRegRampControl:
        voice.ramp_control = byte & kControlWritable;
        voice.ramp_wait_frames = 0;
        break;
    default: break;
    }
}

uint16_t gus_read_voice(const GusVoice& voice, uint8_t reg) {
    switch (reg) {
    case kGusRegVoiceControl: return voice.control;
    case kGusRegFrequency: return voice.frequency;
    case kGusRegStartHigh: return gus_high_of(voice.start_frac9);
    case kGusRegStartLow: return static_cast<uint16_t>(voice.start_frac9);
    case kGusRegEndHigh: return gus_high_of(voice.end_frac9);
    case kGusRegEndLow: return static_cast<uint16_t>(voice.end_frac9);
    case kGusRegRampRate: return voice.ramp_rate;
    case kGusRegRampStart: return voice.ramp_start;
    case kGusRegRampEnd: return voice.ramp_end;
    case kGusRegVolume: return static_cast<uint16_t>(voice.volume12 << kVolumeShift);
    case kGusRegPositionHigh: return gus_high_of(voice.pos_frac9);
    case kGusRegPositionLow: return static_cast<uint16_t>(voice.pos_frac9);
    case kGusRegPan: return voice.pan;
    case kGusRegRampControl: return voice.ramp_control;
    default: return 0;
    }
}

// What the chip itself changes as it runs.
bool gus_register_moves(uint8_t reg) {
    switch (reg) {
    case kGusRegVoiceControl:
    case kGusRegVolume:
    case kGusRegPositionHigh:
    case kGusRegPositionLow:
    case kGusRegRampControl: return true;
    default: return false;
    }
}

// The control bits change only where the position or the volume meets a
// bound: a driver polling for a ramp's end reads them as stored until then.
bool gus_control_unchanged(GusCard& card, uint8_t reg) {
    if (reg != kGusRegRampControl && reg != kGusRegVoiceControl) return false;
    const uint32_t number = card.voice_select;
    const int due = gus_backlog_frames(card);
    int& steady = card.controls_steady[number];
    if (due <= steady) return true;
    const GusVoice& voice = card.voices[number];
    const int64_t voice_free = gus_voice_frozen(voice) ? INT64_MAX : gus_voice_free_frames(voice);
    const int64_t ramp_free = gus_ramp_frozen(voice) ? INT64_MAX : gus_ramp_free_frames(voice);
    const int64_t free = std::min({voice_free, ramp_free, int64_t{INT32_MAX}});
    steady = static_cast<int>(std::min<int64_t>(card.voice_marks[number] + free, INT32_MAX));
    return due <= steady;
}

// A write that leaves the voice as it was, or sets what a frozen voice or a
// frozen ramp does not use (its bounds, its step, its rate) until the host
// starts it again: it need not wait for the voice's frames before it.
// The registers here are never changed by the chip, so the stored value is
// the value at the access; a voice or ramp frozen at its mark is frozen at
// the access too.
bool gus_write_changes_nothing_heard(const GusVoice& voice, uint8_t reg, uint16_t value) {
    switch (reg) {
    case kGusRegFrequency:
    case kGusRegStartHigh:
    case kGusRegStartLow:
    case kGusRegEndHigh:
    case kGusRegEndLow:
        if (gus_voice_frozen(voice)) return true;
        break;
    case kGusRegRampRate:
    case kGusRegRampStart:
    case kGusRegRampEnd:
        if (gus_ramp_frozen(voice)) return true;
        break;
    case kGusRegVolume:
        // Only a running ramp moves the volume.
        return gus_ramp_frozen(voice) && (value >> kVolumeShift) == voice.volume12;
    case kGusRegPan: break;
    default: return false;
    }
    GusVoice written = voice;
    gus_write_voice(written, reg, value);
    return written.frequency == voice.frequency && written.start_frac9 == voice.start_frac9 &&
           written.end_frac9 == voice.end_frac9 && written.ramp_rate == voice.ramp_rate &&
           written.ramp_start == voice.ramp_start && written.ramp_end == voice.ramp_end && written.pan == voice.pan;
}

}  // namespace

bool gus_register_is_16bit(uint8_t reg) {
    switch (reg & ~kGusRegRead) {
    case kGusRegFrequency:
    case kGusRegStartHigh:
    case kGusRegStartLow:
    case kGusRegEndHigh:
    case kGusRegEndLow:
    case kGusRegVolume:
    case kGusRegPositionHigh:
    case kGusRegPositionLow:
    case kGusRegDramLow: return true;
    default: return false;
    }
}

namespace {

// A voice's register: out of line, so that the global registers (an
// upload's address above all) take the short way.
[[gnu::noinline]] void gus_write_voice_register(GusCard& card, uint8_t reg, uint16_t value) {
    if (reg > kGusRegRampControl || (card.reset & kGusResetRun) == 0) {
        return;  // read numbers, unknown registers, or a chip held in reset
    }
    GusVoice& voice = card.voices[card.voice_select];
    card.controls_steady[card.voice_select] = -1;
    if (gus_write_changes_nothing_heard(voice, reg, value)) {
        gus_write_voice(voice, reg, value);
        return;
    }
    gus_backlog_reach_voice(card, card.voice_select);
    gus_write_voice(voice, reg, value);
    card.regroup = true;
}

}  // namespace

void gus_write_register(GusCard& card, uint8_t reg, uint16_t value, Clock now) {
    switch (reg) {
    case kGusRegActiveVoices: gus_set_active_voices(card, static_cast<uint8_t>(value), now); return;
    case kGusRegDramLow: card.dram_address = (card.dram_address & ~kDramLowMask) | value; return;
    case kGusRegDramHigh:
        card.dram_address = (card.dram_address & kDramLowMask) | ((value & kDramHighNibble) << 16);
        return;
    case kGusRegReset:
        gus_render_due(card);
        card.reset = static_cast<uint8_t>(value);
        return;
    default: break;
    }
    gus_write_voice_register(card, reg, value);
}

uint16_t gus_read_register(GusCard& card, uint8_t reg) {
    // A voice's registers first: a driver polls their controls.
    const uint8_t number = reg & ~kGusRegRead;
    if (reg >= kGusRegRead && number <= kGusRegRampControl) [[likely]] {
        if (gus_register_moves(number) && !gus_control_unchanged(card, number)) {
            return gus_read_voice(gus_voice_now(card, card.voice_select), number);
        }
        return gus_read_voice(card.voices[card.voice_select], number);
    }
    switch (reg) {
    case kGusRegActiveVoices | kGusRegRead: return card.active_voices_reg;
    case kGusRegDramLow: return static_cast<uint16_t>(card.dram_address & kDramLowMask);
    case kGusRegDramHigh: return static_cast<uint16_t>(card.dram_address >> 16);
    case kGusRegReset: return card.reset;
    default: return 0;
    }
}

}  // namespace pc
