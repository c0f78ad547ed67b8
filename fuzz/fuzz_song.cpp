// The fuzzers' song run: the program's song entry on a fresh PC, with an
// audio sink attached so that the card really mixes every voice the player
// starts.
#include "fuzz/fuzz_song.h"

#include <cstring>
#include <memory>

#include "machine/pc.h"
#include "player/module_check.h"
#include "song/song.h"

namespace {

// A backstop in virtual time, in case the song never lets the timer fire.
constexpr double kLimitSeconds = 120.0;

// Counts the interrupts down: song_main asks once before each wait.
bool interrupts_left(void* context) { return (*static_cast<int*>(context))-- > 0; }

}  // namespace

bool fuzz_song_play(const uint8_t* bytes, size_t length, int interrupts) {
    // The program checks the module itself; the host's sentence-making
    // check must come to the same verdict.
    const bool valid = module_check(bytes, length).ok;
    std::unique_ptr<uint8_t[]> module(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(module.get(), bytes, length);
    int left = interrupts;
    song_host = SongHost{module.get(), uint32_t(length), interrupts_left, &left};
    pc::Config config;
    config.dpmi_memory_bytes = 0;  // the player asks DPMI for nothing
    auto machine = pc::pc_create(config);
    // The card mixes only for a sink; the samples themselves go nowhere.
    pc::pc_attach_audio_sink(*machine, [](const pc::AudioBlock&) {});
    const auto limit = static_cast<pc::Clock>(kLimitSeconds * pc::kPitHzNumerator / pc::kPitHzDenominator);
    const pc::RunResult run = pc::pc_run(*machine, song_main, limit);
    song_host = SongHost{};
    const bool loaded = run.exit_code != int(kSongNotLoaded);
    if (run.fault || loaded != valid) __builtin_trap();
    return loaded;
}
