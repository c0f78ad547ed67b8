// Playing any song: the program's player on its own, without the pictures.
// The host hands over the module and says how long to go on.
#pragma once

#include <cstdint>

struct SongHost {
    uint8_t* module = nullptr;                   // writable MXM image (loading decodes it in place)
    uint32_t module_bytes = 0;                   // its length, for the bounds check
    bool (*lets_play)(void* context) = nullptr;  // asked before each wait; false ends the song
    void* context = nullptr;
    uint32_t start_order = 0;                    // where the song starts (a subsong's first order)
};

// Set by the host before each run of song_main; one song at a time.
extern SongHost song_host;

// Exit code when the module fails the bounds check.
constexpr uint32_t kSongNotLoaded = 1;

// Finds the card as the show does, plays the song from its start order while the
// host lets it, stops the player and ends through DOS (exit 0).
[[noreturn]] void song_main();
