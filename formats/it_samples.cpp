// IT sample decompression. Within a block a value of `width` bits is a
// delta, unless it is one of the width-change codes: at widths 1..6 the
// single value 1 << (width - 1) followed by 3 (4) bits; at 7..8 (7..16) the
// top eight (sixteen) values; at 9 (17) any value with its top bit set.
#include "formats/it_samples.h"

#include <algorithm>

namespace formats {
namespace {

constexpr size_t kBlockFrames8 = 0x8000, kBlockFrames16 = 0x4000;

struct Bits {
    const uint8_t* data;
    size_t length;  // bytes
    size_t bit = 0;

    bool has(uint32_t count) const { return bit + count <= length * 8; }
    uint32_t take(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i, ++bit) value |= uint32_t(data[bit >> 3] >> (bit & 7) & 1) << i;
        return value;
    }
};

// The width a change code selects: the codes skip the current width.
uint32_t next_width(uint32_t code, uint32_t width) { return code < width ? code : code + 1; }

struct Format {
    uint32_t full_width;   // 9 or 17: one more than the sample's bits
    uint32_t code_bits;    // 3 or 4: bits of a width after the low-width code
    uint32_t value_bits;   // 8 or 16
};

// One block; returns false when the stream breaks off or names a bad width.
bool decode_block(Bits bits, const Format& f, bool it215, int16_t* out, size_t count, size_t& done) {
    uint32_t width = f.full_width;
    int32_t d1 = 0, d2 = 0;
    while (done < count) {
        if (width == 0 || width > f.full_width || !bits.has(width)) return false;
        uint32_t v = bits.take(width);
        if (width < 7) {
            if (v == 1u << (width - 1)) {
                if (!bits.has(f.code_bits)) return false;
                width = next_width(bits.take(f.code_bits) + 1, width);
                continue;
            }
        } else if (width < f.full_width) {
            uint32_t border = (((1u << f.value_bits) - 1) >> (f.full_width - width)) - (f.code_bits == 3 ? 4 : 8);
            if (v > border && v <= border + (f.code_bits == 3 ? 8 : 16)) {
                width = next_width(v - border, width);
                continue;
            }
        } else if (v & (1u << f.value_bits)) {
            width = (v + 1) & 0xFF;
            continue;
        }
        // A delta of `width` bits, sign-extended (the full width carries the sample's own bits).
        uint32_t bits_in = std::min(width, f.value_bits);
        int32_t delta = int32_t(v << (32 - bits_in)) >> (32 - bits_in);
        d1 += delta;
        d2 += d1;
        int32_t value = it215 ? d2 : d1;
        out[done++] = f.value_bits == 8 ? int16_t(int8_t(value)) : int16_t(value);
    }
    return true;
}

}  // namespace

size_t it_decompress(const uint8_t* data, size_t length, bool sixteen_bit, bool it215, std::vector<int16_t>& frames) {
    std::fill(frames.begin(), frames.end(), 0);
    Format f = sixteen_bit ? Format{17, 4, 16} : Format{9, 3, 8};
    size_t block_frames = sixteen_bit ? kBlockFrames16 : kBlockFrames8;
    size_t at = 0, decoded = 0;
    while (decoded < frames.size() && at + 2 <= length) {
        size_t bytes = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        bytes = std::min(bytes, length - at);
        size_t count = std::min(block_frames, frames.size() - decoded), done = 0;
        bool whole = decode_block(Bits{data + at, bytes}, f, it215, frames.data() + decoded, count, done);
        decoded += done;
        if (!whole) break;
        at += bytes;
    }
    return decoded;
}

}  // namespace formats
