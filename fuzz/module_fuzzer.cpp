// Any bytes as a module: bounds check, loading, a few thousand timer
// interrupts of playback with the card mixing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_song.h"
#include "player/mxm_format.h"

namespace {
constexpr int kInterrupts = 2000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_song_play(data, size, kInterrupts);
    // An input shorter than the header stops at the length check, and from
    // an empty corpus the fuzzer would have to grow 1872 bytes blind to get
    // past it: such an input is also played padded with zeros to the
    // header's length, so that the header's fields steer it from the start.
    if (size < sizeof(ModuleHeader)) {
        std::vector<uint8_t> padded(data, data + size);
        padded.resize(sizeof(ModuleHeader), 0);
        fuzz_song_play(padded.data(), padded.size(), kInterrupts);
    }
    return 0;
}
