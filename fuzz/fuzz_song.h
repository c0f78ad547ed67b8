// A module played on a fresh PC, the card mixing: the fuzzers' common run.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the bytes into a buffer of exactly their length (so that any read
// past the module is caught), then, if the bounds check passes, loads it with
// player_init, starts it and lets `interrupts` timer interrupts pass before
// player_stop. Returns whether the module was played.
bool fuzz_song_play(const uint8_t* bytes, size_t length, int interrupts);
