// Impulse Tracker's compressed samples (IT 2.14, and 2.15 with its second
// integration): blocks of 32768 frames (8-bit) or 16384 (16-bit), each a
// 16-bit byte count and a bit stream of deltas whose width changes in-band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats {

// Decodes into frames, whose size is the number wanted (8-bit values kept
// in -128..127). Stops at the end of the data or at a malformed width,
// leaving the rest 0. Returns the number of frames decoded.
size_t it_decompress(const uint8_t* data, size_t length, bool sixteen_bit, bool it215, std::vector<int16_t>& frames);

}  // namespace formats
