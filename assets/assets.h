// The pictures and the song, embedded in the program image as writable data.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPictureCount = 19;
extern uint8_t* const PictureTable[kPictureCount];
extern const size_t picture_sizes[kPictureCount];
extern uint8_t song_module[];
extern const size_t song_module_size;
