// Bounds-checked little- and big-endian reads from an untrusted file image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace formats {

struct ByteReader {
    const uint8_t* data;
    size_t length;

    bool has(size_t offset, size_t count) const { return offset <= length && count <= length - offset; }
    uint8_t u8(size_t at) const { return at < length ? data[at] : 0; }
    uint16_t u16le(size_t at) const { return uint16_t(u8(at) | u8(at + 1) << 8); }
    uint32_t u32le(size_t at) const { return uint32_t(u16le(at)) | uint32_t(u16le(at + 2)) << 16; }
    uint16_t u16be(size_t at) const { return uint16_t(u8(at) << 8 | u8(at + 1)); }
    // A fixed-size text field, up to its first zero byte, trailing blanks removed.
    std::string text(size_t at, size_t size) const {
        std::string out;
        for (size_t i = 0; i < size && has(at + i, 1) && data[at + i] != 0; ++i) out += char(data[at + i]);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};

}  // namespace formats
