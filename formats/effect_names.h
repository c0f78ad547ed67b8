// Effect symbols as trackers print them, for warnings.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

// "0".."9", "A".."Z" for effect numbers 0..35; "#n" beyond.
inline std::string effect_symbol(uint8_t effect) {
    const char* symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (effect < 36) return std::string(1, symbols[effect]);
    return "#" + std::to_string(effect);
}

inline std::string hex_digit(uint8_t value) { return std::string(1, "0123456789ABCDEF"[value & 0xF]); }

}  // namespace formats
