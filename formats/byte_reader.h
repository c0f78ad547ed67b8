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

// A record of the file's layout at base: its fields by their offsets in the
// record (offsetof on a packed struct that lays it out), little-endian
// unless named otherwise. Past the end of the file they read as zeros.
struct RecordAt {
    const ByteReader& in;
    size_t base;
    uint8_t u8(size_t field) const { return in.u8(base + field); }
    uint16_t u16(size_t field) const { return in.u16le(base + field); }
    uint32_t u32(size_t field) const { return in.u32le(base + field); }
    uint16_t u16be(size_t field) const { return in.u16be(base + field); }
    std::string text(size_t field, size_t size) const { return in.text(base + field, size); }
};

}  // namespace formats
