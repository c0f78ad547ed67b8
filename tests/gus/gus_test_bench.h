// A GF1 card on a test bench: port-level access at chosen clocks, the
// rendered output collected, and a reference for the chip's gain rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "machine/gus_card.h"

namespace pc::gus_test {

constexpr int64_t kPitHzNum = 315000000;   // PIT clock = 315000000 / 264 Hz
constexpr int64_t kPitHzDen = 264;
constexpr int64_t kChipRateNum = 617400;   // frames per second = 617400 / N

// Frame k (from 1) is due at the first clock c with c / PIT >= k / rate.
inline Clock due_clock(int64_t frame, int64_t voices) {
    const int64_t num = frame * voices * kPitHzNum;
    const int64_t den = kChipRateNum * kPitHzDen;
    return (num + den - 1) / den;
}

// The chip's gain, (256 + m) x 2^(e - 24), in real numbers.
inline double gain_reference(double sample, int volume12) {
    const int e = volume12 >> 8;
    const int m = volume12 & 0xFF;
    return sample * (256 + m) * std::ldexp(1.0, e - 24);
}

struct AudioRecord {
    size_t frames;
    uint32_t active_voices;
    Clock end_clock;
};

class GusBench {
public:
    // mix_beside: the card mixes on its own thread; wait() before reading
    // what the sink got.
    explicit GusBench(bool with_sink = true, bool mix_beside = false) : card_(gus_create(0)) {
        if (with_sink) {
            gus_set_audio_sink(*card_, [this](const AudioBlock& block) {
                samples.insert(samples.end(), block.samples, block.samples + 2 * block.frames);
                blocks.push_back({block.frames, block.active_voices, block.end_clock});
            });
        }
        if (mix_beside) gus_mix_beside(*card_);
    }
    ~GusBench() { gus_destroy(card_); }
    GusBench(const GusBench&) = delete;
    GusBench& operator=(const GusBench&) = delete;

    GusCard& card() { return *card_; }

    void select(uint8_t voice) { gus_out8(*card_, 0x102, voice, now); }
    void write8(uint8_t reg, uint8_t value) {
        gus_out8(*card_, 0x103, reg, now);
        gus_out8(*card_, 0x105, value, now);
    }
    void write16(uint8_t reg, uint16_t value) {
        gus_out8(*card_, 0x103, reg, now);
        gus_out16(*card_, 0x104, value, now);
    }
    uint8_t read8(uint8_t reg) {
        gus_out8(*card_, 0x103, reg, now);
        return gus_in8(*card_, 0x105, now);
    }
    uint16_t read16(uint8_t reg) {
        gus_out8(*card_, 0x103, reg, now);
        return gus_in16(*card_, 0x104, now);
    }
    // A 20-bit address and its fraction into a register pair.
    void write_address(uint8_t high_reg, uint32_t address, uint32_t frac9 = 0) {
        const uint32_t value = (address << 9) | frac9;
        write16(high_reg, static_cast<uint16_t>((value >> 16) & 0x1FFF));
        write16(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>(value & 0xFFFF));
    }
    uint32_t position_frac9() {
        return (static_cast<uint32_t>(read16(0x8A)) << 16) | read16(0x8B);
    }
    void poke(uint32_t address, uint8_t value) {
        set_dram_address(address);
        gus_out8(*card_, 0x107, value, now);
    }
    void poke16(uint32_t byte_address, int16_t value) {
        poke(byte_address, static_cast<uint8_t>(value));
        poke(byte_address + 1, static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    }
    uint8_t peek(uint32_t address) {
        set_dram_address(address);
        return gus_in8(*card_, 0x107, now);
    }
    void set_dram_address(uint32_t address) {
        write16(0x43, static_cast<uint16_t>(address));
        write8(0x44, static_cast<uint8_t>(address >> 16));
    }

    // Moves the clock to where `frames` more frames of the current stretch are due.
    void run_frames(int64_t frames) {
        now = gus_frame_due_clock(*card_, card_->stretch_frames + frames);
        gus_flush(*card_, now);
    }
    void flush() { gus_flush(*card_, now); }
    void wait() { gus_wait_for_sink(*card_); }
    size_t frame_count() const { return samples.size() / 2; }
    int16_t left(size_t frame) const { return samples[2 * frame]; }
    int16_t right(size_t frame) const { return samples[2 * frame + 1]; }

    Clock now = 0;
    std::vector<int16_t> samples;
    std::vector<AudioRecord> blocks;

private:
    GusCard* card_;
};

// Voice control and ramp control bits as the hardware names them.
constexpr uint8_t kStopped = 0x01;
constexpr uint8_t kStop = 0x02;
constexpr uint8_t k16Bit = 0x04;
constexpr uint8_t kLoop = 0x08;
constexpr uint8_t kBidi = 0x10;
constexpr uint8_t kBackward = 0x40;

}  // namespace pc::gus_test
