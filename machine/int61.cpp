// The resident timer service on INT 61h: get and set the IRQ 0 handler.
#include "machine/pc_internal.h"

namespace pc {

namespace {
constexpr uint8_t kInt61GetHandler = 0x4A;
constexpr uint8_t kInt61SetHandler = 0x4B;
constexpr uint8_t kTimerVector = 8;
}  // namespace

void int61_service(Pc& pc, RegisterBlock& regs) {
    uint8_t ah = static_cast<uint8_t>(regs.eax >> 8);
    bool irq0 = static_cast<uint16_t>(regs.ebx) == 0;
    FarPointer& vector = pc.vectors.vectors[kTimerVector];
    if (ah == kInt61GetHandler && irq0) {
        regs.ecx = (regs.ecx & 0xFFFF0000u) | vector.selector;
        regs.edx = vector.offset;
        regs.carry = false;
    } else if (ah == kInt61SetHandler && irq0) {
        vector.selector = static_cast<uint16_t>(regs.ecx);
        vector.offset = regs.edx;
        regs.carry = false;
    } else {
        regs.carry = true;
    }
}

}  // namespace pc
