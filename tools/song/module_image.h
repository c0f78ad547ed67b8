// The embedded song as MXM bytes: header, two instruments, four patterns and
// the delta-coded 8-bit sample block.
#pragma once

#include <cstdint>
#include <vector>

namespace song {

std::vector<uint8_t> build_module(const std::vector<int8_t>& groove, const std::vector<int8_t>& fill);

}  // namespace song
