// Any bytes as a module: bounds check, loading, a few thousand timer
// interrupts of playback with the card mixing.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_song.h"

namespace {
constexpr int kInterrupts = 2000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_song_play(data, size, kInterrupts);
    return 0;
}
