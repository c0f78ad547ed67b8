// The 8259: in-service bit, one latched request, non-specific EOI.
#include "machine/pic.h"

namespace pc {

namespace {
constexpr uint8_t kOcw2Select = 0x18;  // bits 4..3 = 00 mark an OCW2
constexpr uint8_t kOcw2EoiBit = 0x20;  // the EOI bit of an OCW2
constexpr uint8_t kOcw2Specific = 0x40;  // specific-level EOI bit
}  // namespace

void pic_raise_irq0(Pic& pic) {
    if (pic.request) {
        ++pic.lost_edges;
        return;
    }
    pic.request = true;
}

void pic_acknowledge(Pic& pic) {
    pic.request = false;
    pic.in_service = true;
}

void pic_write(Pic& pic, uint16_t port, uint8_t value) {
    if (port == kPicDataPort) {
        pic.mask = value;
        return;
    }
    if ((value & kOcw2Select) != 0 || (value & kOcw2EoiBit) == 0) return;
    // Non-specific clears the highest in-service level; a specific EOI for
    // level 0 does the same here. Nothing in service: nothing happens.
    if ((value & kOcw2Specific) && (value & 7) != 0) return;
    pic.in_service = false;
}

uint8_t pic_read(const Pic& pic, uint16_t port) {
    if (port == kPicDataPort) return pic.mask;
    return pic.request ? 1 : 0;  // IRR, the power-on read register
}

}  // namespace pc
