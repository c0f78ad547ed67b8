// GF1 card model speed: one second of output, and the no-frame-due access.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "machine/gus_card.h"

namespace {

using pc::Clock;
using pc::GusCard;

constexpr Clock kOneSecondClocks = 315000000 / 264;

void write8(GusCard& card, uint8_t reg, uint8_t value) {
    pc::gus_out8(card, 0x103, reg, 0);
    pc::gus_out8(card, 0x105, value, 0);
}

void write16(GusCard& card, uint8_t reg, uint16_t value) {
    pc::gus_out8(card, 0x103, reg, 0);
    pc::gus_out16(card, 0x104, value, 0);
}

void write_address(GusCard& card, uint8_t high_reg, uint32_t address) {
    write16(card, high_reg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    write16(card, static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address << 9) & 0xFFFF));
}

// Four looping voices, two of them 16-bit, one with a running ramp loop;
// the other ten stay as the boot state leaves them.
GusCard* make_card(int playing) {
    GusCard* card = pc::gus_create(0);
    write16(*card, 0x43, 0);
    for (uint32_t i = 0; i < 0x10000; ++i) {
        write16(*card, 0x43, static_cast<uint16_t>(i));
        pc::gus_out8(*card, 0x107, static_cast<uint8_t>(std::lround(100 * std::sin(i * 0.05))), 0);
    }
    for (int voice = 0; voice < playing; ++voice) {
        const bool sixteen = voice % 2 == 1;
        pc::gus_out8(*card, 0x102, static_cast<uint8_t>(voice), 0);
        write_address(*card, 0x02, sixteen ? 0x100 : 0x1000);
        write_address(*card, 0x04, sixteen ? 0x7000 : 0xF000);
        write_address(*card, 0x0A, sixteen ? 0x100 : 0x1000);
        write16(*card, 0x01, static_cast<uint16_t>(0x0400 + 0x155 * voice));
        write16(*card, 0x09, 0xE800);
        write8(*card, 0x0C, static_cast<uint8_t>(3 + 3 * voice));
        write8(*card, 0x00, sixteen ? 0x0C : 0x08);
        if (voice == 3) {  // a ramp that never ends
            write8(*card, 0x06, 0x41);
            write8(*card, 0x07, 0x80);
            write8(*card, 0x08, 0xE0);
            write8(*card, 0x0D, 0x18);
        }
    }
    return card;
}

void render_seconds(benchmark::State& state, int playing, bool with_sink = true) {
    GusCard* card = make_card(playing);
    int64_t checksum = 0;
    if (with_sink) {
        pc::gus_set_audio_sink(*card, [&checksum](const pc::AudioBlock& block) {
            checksum += block.samples[2 * block.frames - 1];
        });
    }
    Clock now = 0;
    for (auto _ : state) {
        now += kOneSecondClocks;
        pc::gus_flush(*card, now);
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 44100, benchmark::Counter::kIsRate);
    pc::gus_destroy(card);
}

void BM_GusOneSecond14Voices4Playing(benchmark::State& state) { render_seconds(state, 4); }
BENCHMARK(BM_GusOneSecond14Voices4Playing)->Unit(benchmark::kMillisecond);

// Every voice looping: the dearest case, e.g. notes let go while their
// loops keep running under a ramped-down volume.
void BM_GusOneSecond14VoicesAllPlaying(benchmark::State& state) { render_seconds(state, 14); }
BENCHMARK(BM_GusOneSecond14VoicesAllPlaying)->Unit(benchmark::kMillisecond);

// Headless: nothing listens, the voices still move.
void BM_GusOneSecond14VoicesAllPlayingNoSink(benchmark::State& state) { render_seconds(state, 14, false); }
BENCHMARK(BM_GusOneSecond14VoicesAllPlayingNoSink)->Unit(benchmark::kMillisecond);

void BM_GusOneSecond14VoicesSilent(benchmark::State& state) { render_seconds(state, 0); }
BENCHMARK(BM_GusOneSecond14VoicesSilent)->Unit(benchmark::kMillisecond);

// A register read at a clock where no frame is due.
void BM_GusAccessNoFrameDue(benchmark::State& state) {
    GusCard* card = make_card(4);
    pc::gus_out8(*card, 0x103, 0x8D, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc::gus_in8(*card, 0x105, 0));
    }
    pc::gus_destroy(card);
}
BENCHMARK(BM_GusAccessNoFrameDue);

}  // namespace

namespace {

// Mixing cost per voice-frame: `voices` voices all moving at a fixed
// volume (the card's usual state between ticks), 8- or 16-bit, looping or
// running once through a long sample (restarted outside the timing). The
// card runs at max(14, voices) active voices, as the program sets it.
GusCard* make_mixing_card(int voices, bool sixteen, bool looping) {
    GusCard* card = pc::gus_create(0);
    for (uint32_t i = 0; i < pc::kGusDramBytes; i += 1) card->dram[i] = static_cast<uint8_t>(std::lround(90 * std::sin(i * 0.031)));
    const int active = std::max(voices, 14);
    write8(*card, 0x0E, static_cast<uint8_t>(0xC0 | (active - 1)));
    for (int voice = 0; voice < voices; ++voice) {
        pc::gus_out8(*card, 0x102, static_cast<uint8_t>(voice), 0);
        // 8-bit: one 1 MB region; 16-bit addresses count words inside a 256 KB bank.
        const uint32_t start = sixteen ? 0x100 : 0x1000;
        const uint32_t end = looping ? (sixteen ? 0x8000 : 0x9000) : (sixteen ? 0x1FF00 : 0xFF000);
        write_address(*card, 0x02, start);
        write_address(*card, 0x04, end);
        write_address(*card, 0x0A, start + 37 * static_cast<uint32_t>(voice));
        write16(*card, 0x01, static_cast<uint16_t>(0x0300 + 0x47 * voice));  // about 0.75 to 2 samples a frame
        write16(*card, 0x09, 0xE000);
        write8(*card, 0x0C, static_cast<uint8_t>(voice % 16));
        write8(*card, 0x00, static_cast<uint8_t>((sixteen ? 0x04 : 0) | (looping ? 0x08 : 0)));
    }
    return card;
}

void BM_GusMixing(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const bool sixteen = state.range(1) != 0;
    const bool looping = state.range(2) != 0;
    GusCard* card = make_mixing_card(voices, sixteen, looping);
    int64_t checksum = 0;
    pc::gus_set_audio_sink(*card, [&checksum](const pc::AudioBlock& block) { checksum += block.samples[1]; });
    // A tenth of a second of output per iteration.
    const Clock step = kOneSecondClocks / 10;
    Clock now = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        if (!looping) {
            state.PauseTiming();
            for (int voice = 0; voice < voices; ++voice) {
                card->voices[voice].pos_frac9 = card->voices[voice].start_frac9;
                card->voices[voice].control &= static_cast<uint8_t>(~pc::kGusVoiceStopped);
            }
            card->still_valid = false;
            state.ResumeTiming();
        }
        const int64_t before = card->stretch_frames;
        now += step;
        pc::gus_flush(*card, now);
        frames += card->stretch_frames - before;
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["voice_frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames) * voices, benchmark::Counter::kIsRate);
    pc::gus_destroy(card);
}
BENCHMARK(BM_GusMixing)
    ->ArgNames({"voices", "16bit", "loop"})
    ->ArgsProduct({{1, 4, 14, 32}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
