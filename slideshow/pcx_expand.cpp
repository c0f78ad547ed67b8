// The portable run-length expansion: literals one at a time, a run as one
// fill of at most the pixels still missing. A short run is filled as a
// fixed 16 bytes where they fit: the bytes past the run are written again
// by what follows, and a fill of known length is a few stores, not a call.
#include "slideshow/pcx_expand.h"

#include <cstring>

namespace {

constexpr uint8_t kRunCode = 0xC0;  // both top bits set: a run
constexpr uint8_t kRunCountMask = 0x3F;
constexpr uint32_t kLongestRun = 0x10000;  // what a count of 0 stands for
constexpr uint32_t kShortFill = 16;        // one vector store

}  // namespace

const uint8_t* pcx_expand(const uint8_t* read, uint8_t* write, uint32_t pixels) {
    uint8_t* const write_end = write + pixels;
    for (;;) {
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
