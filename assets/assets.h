// The pictures and the song, embedded in the program image as writable data.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPictureCount = 19;
extern uint8_t* const PictureTable[kPictureCount];
extern const size_t picture_sizes[kPictureCount];
extern uint8_t song_module[];
// The song's length, and the room the array has: the same, except in a host
// build that may load another song in its place before the program starts.
extern size_t song_module_size;
extern const size_t song_module_capacity;
