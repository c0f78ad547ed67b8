// The shared body of the importer fuzzers: any bytes through import_song;
// whatever it accepts must pass the bounds check and play.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/song_import.h"
#include "fuzz/fuzz_song.h"
#include "player/module_check.h"

inline void fuzz_import(const uint8_t* data, size_t size) {
    // A short play: the import is what is under test, the player has its own fuzzers.
    constexpr int kInterrupts = 300;
    const formats::ImportResult imported = formats::import_song(data, size);
    if (!imported.ok) return;
    if (!module_check(imported.module.data(), imported.module.size()).ok) __builtin_trap();
    if (!fuzz_song_play(imported.module.data(), imported.module.size(), kInterrupts)) __builtin_trap();
}
