// 16-bit mono WAV files of the rendered samples, for listening and measuring.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace song {

bool write_wav(const std::string& path, const std::vector<int8_t>& frames, uint32_t rate_hz);

}  // namespace song
