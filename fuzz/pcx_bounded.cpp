// The PCX decoder's reads, counted without decoding.
#include "fuzz/pcx_bounded.h"

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kWidthOffset = 12;
constexpr size_t kHeightOffset = 14;
constexpr uint8_t kRunCode = 0xC0;
constexpr uint8_t kRunCountMask = 0x3F;
constexpr size_t kPaletteGap = 4;
constexpr size_t kPaletteBytes = 768;
constexpr uint32_t kBufferBytes = 0x10000;
constexpr uint32_t kScreenWidth = 320;
constexpr uint32_t kScreenHeight = 200;

uint16_t read_u16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

}  // namespace

std::optional<size_t> pcx_bounded_check(const uint8_t* data, size_t length) {
    if (length < kHeaderBytes) return std::nullopt;
    const uint32_t width = read_u16(data + kWidthOffset);
    const uint32_t height = read_u16(data + kHeightOffset);
    if (width > kScreenWidth || height > kScreenHeight) return std::nullopt;
    // The decoder's own rule: a 16-bit pixel count, 0 meaning the whole buffer.
    const uint32_t counted = uint16_t(width * height);
    uint32_t left = counted != 0 ? counted : kBufferBytes;
    size_t read = kHeaderBytes;
    for (;;) {
        if (read >= length) return std::nullopt;
        uint32_t count = 1;
        if (data[read] >= kRunCode) {
            // Count 0 wraps through 65535 in the decoder: a run to the end.
            count = data[read] & kRunCountMask;
            if (count == 0) count = 0x10000;
            ++read;
            if (read >= length) return std::nullopt;
        }
        if (count >= left) break;
        left -= count;
        ++read;
    }
    if (length - read < kPaletteGap + kPaletteBytes) return std::nullopt;
    return read;
}
