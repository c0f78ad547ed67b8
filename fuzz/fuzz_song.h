// A module played on a fresh PC, the card mixing: the fuzzers' common run.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the bytes into a buffer of exactly their length (so that any read
// past the module is caught) and runs the program's song entry on them:
// player_init runs the bounds check; a module it loads is started and
// played for `interrupts` timer interrupts before player_stop. Traps when
// the program faults or its verdict differs from the host's module_check.
// Returns whether it played.
bool fuzz_song_play(const uint8_t* bytes, size_t length, int interrupts);
