// INT 31h: segment bases, memory blocks, protected-mode vectors.
#include "machine/dpmi.h"

#include "machine/pc_internal.h"

namespace pc {

namespace {

// Answers INT 31h requests by rewriting the caller's registers: carry clear with results on
// success, carry set with an error code in AX on failure. Values of 32 bits travel as two 16-bit
// halves, and the upper halves of those registers are kept. Vector calls use the same table that
// interrupt delivery reads.
void fail(RegisterBlock& regs, uint16_t error) {
    regs.eax = (regs.eax & 0xFFFF0000u) | error;
    regs.carry = true;
}

void get_segment_base(RegisterBlock& regs) {
    uint32_t base = 0;
    if (!selector_base(static_cast<uint16_t>(regs.ebx), base)) return fail(regs, kDpmiErrInvalidSelector);
    regs.ecx = (regs.ecx & 0xFFFF0000u) | (base >> 16);
    regs.edx = (regs.edx & 0xFFFF0000u) | (base & 0xFFFF);
    regs.carry = false;
}

void allocate_block(Pc& pc, RegisterBlock& regs) {
    // BX holds the high half and CX the low: 0x0001 and 0x8000 ask for 0x18000 bytes.
    uint32_t size = (regs.ebx & 0xFFFF) << 16 | (regs.ecx & 0xFFFF);
    if (size == 0) return fail(regs, kDpmiErrInvalidValue);
    // Rounds the used size up to the next block boundary; with an alignment of 16, 17 used bytes
    // would give 32. The 64-bit type keeps the sum below from wrapping for huge sizes.
    uint64_t start = (uint64_t{pc.dpmi.arena_used} + kDpmiBlockAlign - 1) / kDpmiBlockAlign * kDpmiBlockAlign;
    if (start + size > pc.mem.extended_bytes) return fail(regs, kDpmiErrNoMemory);
    // Reached only once the block fits, so a refused request uses up neither memory nor a handle.
    pc.dpmi.arena_used = static_cast<uint32_t>(start + size);
    uint32_t linear = kExtendedBase + static_cast<uint32_t>(start);
    uint32_t handle = pc.dpmi.next_handle++;
    regs.ebx = (regs.ebx & 0xFFFF0000u) | (linear >> 16);
    regs.ecx = (regs.ecx & 0xFFFF0000u) | (linear & 0xFFFF);
    regs.esi = (regs.esi & 0xFFFF0000u) | (handle >> 16);
    regs.edi = (regs.edi & 0xFFFF0000u) | (handle & 0xFFFF);
    regs.carry = false;
}

}  // namespace

// An unknown selector returns false and leaves base untouched.
bool selector_base(uint16_t selector, uint32_t& base) {
    switch (selector) {
    case kCodeSelector:
    case kDataSelector: base = 0; return true;
    case kPspSelector: base = kPspAddress; return true;
    case kEnvironmentSelector: base = kEnvironmentAddress; return true;
    case kBiosSelector: base = kBiosAddress; return true;
    default: return false;
    }
}

void dpmi_int31(Pc& pc, RegisterBlock& regs) {
    uint8_t vector = static_cast<uint8_t>(regs.ebx);
    switch (static_cast<uint16_t>(regs.eax)) {
    case kDpmiGetSegmentBase:
        get_segment_base(regs);
        break;
    case kDpmiAllocateBlock:
        allocate_block(pc, regs);
        break;
    case kDpmiGetPmVector:
        regs.ecx = (regs.ecx & 0xFFFF0000u) | pc.vectors.vectors[vector].selector;
        regs.edx = pc.vectors.vectors[vector].offset;
        regs.carry = false;
        break;
    case kDpmiSetPmVector:
        pc.vectors.vectors[vector].selector = static_cast<uint16_t>(regs.ecx);
        pc.vectors.vectors[vector].offset = regs.edx;
        regs.carry = false;
        break;
    default:
        fail(regs, kDpmiErrUnsupported);
        break;
    }
}

}  // namespace pc
