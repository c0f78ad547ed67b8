// The portable run-length expansion: literals a word at a time while eight
// pixels are still missing, then one at a time; a run as one fill of at
// most the pixels still missing. A short run is filled as a fixed 16 bytes
// where they fit, and a word is stored whole even where a run code cuts
// it: the bytes past are written again by what follows, and a store of
// known length is one instruction, not a call or a loop.
#include "slideshow/pcx_expand.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint8_t kRunCode = 0xC0;  // both top bits set: a run
constexpr uint8_t kRunCountMask = 0x3F;
constexpr uint32_t kLongestRun = 0x10000;  // what a count of 0 stands for
constexpr uint32_t kShortFill = 16;        // one vector store
constexpr uint64_t kTopBits = 0x8080808080808080;  // bit 7 of every byte of a word

// Literals copied a word at a time while a word of pixels is missing; stops
// at the first run code, or returns true with `read` on the last literal
// when they complete the picture. A little-endian word's first byte is its
// lowest: elsewhere the byte loop does it all.
bool expand_literal_words(const uint8_t*& read, uint8_t*& write, uint8_t* write_end) {
    if constexpr (std::endian::native != std::endian::little) return false;
    while (write_end - write >= 8) {
        uint64_t word;
        std::memcpy(&word, read, sizeof word);
        std::memcpy(write, &word, sizeof word);
        // A byte with both top bits set has bit 7 set in word & (word << 1).
        const uint64_t runs = word & (word << 1) & kTopBits;
        if (runs != 0) {
            const int literals = std::countr_zero(runs) / 8;
            read += literals;
            write += literals;
            return false;
        }
        read += 8;
        write += 8;
        if (write == write_end) {
            --read;
            return true;
        }
    }
    return false;
}

}  // namespace

const uint8_t* pcx_expand(const uint8_t* read, uint8_t* write, uint32_t pixels) {
    uint8_t* const write_end = write + pixels;
    for (;;) {
        if (expand_literal_words(read, write, write_end)) return read;
        uint8_t code = *read;
        while (code < kRunCode) {
            *write = code;
            if (++write == write_end) return read;
            code = *++read;
        }
        uint32_t count = code & kRunCountMask;
        if (count == 0) count = kLongestRun;
        const uint8_t value = *++read;
        const uint32_t room = uint32_t(write_end - write);
        if (count >= room) {
            std::memset(write, value, room);
            return read;
        }
        if (room > kShortFill && count < kShortFill) {
            std::memset(write, value, kShortFill);
        } else {
            std::memset(write, value, count);
        }
        write += count;
        ++read;
    }
}
