// The fuzzers' song run: a small program entry on a fresh PC, with an audio
// sink attached so that the card really mixes every voice the player starts.
#include "fuzz/fuzz_song.h"

#include <cstring>
#include <memory>

#include "machine/pc.h"
#include "platform/platform.h"
#include "player/module_check.h"
#include "player/player.h"

namespace {

constexpr uint16_t kCardPort = 0x240;
constexpr uint32_t kMaxPitPeriod = 65536;
constexpr uint8_t kTimerMethodDos = 1;
constexpr uint8_t kDos = 0x21;
constexpr uint32_t kTerminate = 0x4C00;
// A backstop in virtual time, in case the song never lets the timer fire.
constexpr double kLimitSeconds = 120.0;

// The run's inputs and result, for the entry, which takes no arguments.
uint8_t* run_module = nullptr;
uint32_t run_module_bytes = 0;
int run_interrupts = 0;
bool run_loaded = false;
alignas(16) uint8_t state_block[16384];

void song_entry() {
    platform_enable_interrupts();
    run_loaded = player_init(kCardPort, state_block, kMaxPitPeriod, run_module, run_module_bytes, kTimerMethodDos);
    if (run_loaded) {
        player_start(0);
        for (int i = 0; i < run_interrupts; ++i) platform_halt();
        player_stop();
    }
    RegisterBlock regs;
    regs.eax = kTerminate;
    platform_interrupt(kDos, regs);
}

}  // namespace

bool fuzz_song_play(const uint8_t* bytes, size_t length, int interrupts) {
    // The program checks the module itself; the host's sentence-making
    // check must come to the same verdict.
    const bool valid = module_check(bytes, length).ok;
    std::unique_ptr<uint8_t[]> module(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(module.get(), bytes, length);
    run_module = module.get();
    run_module_bytes = uint32_t(length);
    run_interrupts = interrupts;
    run_loaded = false;
    pc::Config config;
    config.dpmi_memory_bytes = 0;  // the player asks DPMI for nothing
    auto machine = pc::pc_create(config);
    // The card mixes only for a sink; the samples themselves go nowhere.
    pc::pc_attach_audio_sink(*machine, [](const pc::AudioBlock&) {});
    const auto limit = static_cast<pc::Clock>(kLimitSeconds * pc::kPitHzNumerator / pc::kPitHzDenominator);
    const pc::RunResult run = pc::pc_run(*machine, song_entry, limit);
    run_module = nullptr;
    if (run.fault || run_loaded != valid) __builtin_trap();
    return run_loaded;
}
