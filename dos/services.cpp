// Software interrupts on the real PC: the video BIOS and DOS through the CPU,
// and the DPMI services the program asks for answered here from real-mode
// facts (segment bases, the XMS block, the interrupt vector table), since no
// DPMI host runs under unreal mode.
#include "dos/services.h"

#include "dos/start.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kIntDos = 0x21;
constexpr uint8_t kIntDpmi = 0x31;
constexpr uint32_t kDosTerminate = 0x4C;       // AH

constexpr uint32_t kDpmiSegmentBase = 0x0006;  // BX segment; CX:DX base
constexpr uint32_t kDpmiAllocate = 0x0501;     // BX:CX size; BX:CX linear, SI:DI handle
constexpr uint32_t kDpmiGetVector = 0x0204;    // BL vector; CX:EDX handler
constexpr uint32_t kDpmiSetVector = 0x0205;    // BL vector, CX:EDX handler
constexpr uint16_t kDpmiUnsupported = 0x8001;
constexpr uint16_t kDpmiNoMemory = 0x8013;
constexpr uint32_t kParagraph = 16;

// The DPMI arena: the XMS block behind the pictures, handed out upwards.
DosArena arena;

uint32_t low16(uint32_t value) { return value & 0xFFFF; }

uint32_t* vector_entry(uint8_t vector) {
    return reinterpret_cast<uint32_t*>(platform_linear(uint32_t(vector) * 4));
}

void set_result_carry(RegisterBlock& regs, uint16_t error) {
    regs.eax = (regs.eax & 0xFFFF0000) | error;
    regs.carry = true;
}

void dpmi_allocate(RegisterBlock& regs) {
    const uint32_t size = low16(regs.ebx) << 16 | low16(regs.ecx);
    const uint32_t start = (arena.next + kParagraph - 1) & ~(kParagraph - 1);
    if (size == 0 || start > arena.end || arena.end - start < size) {
        set_result_carry(regs, kDpmiNoMemory);
        return;
    }
    arena.next = start + size;
    ++arena.blocks;
    regs.ebx = start >> 16;
    regs.ecx = start & 0xFFFF;
    regs.esi = 0;
    regs.edi = arena.blocks;  // the handle: blocks live until the exit
    regs.carry = false;
}

void dpmi_service(RegisterBlock& regs) {
    regs.carry = false;
    switch (low16(regs.eax)) {
    case kDpmiSegmentBase: {
        const uint32_t base = low16(regs.ebx) * kParagraph;
        regs.ecx = base >> 16;
        regs.edx = base & 0xFFFF;
        break;
    }
    case kDpmiAllocate:
        dpmi_allocate(regs);
        break;
    case kDpmiGetVector: {
        const uint32_t entry = *vector_entry(uint8_t(regs.ebx));
        regs.ecx = entry >> 16;
        regs.edx = entry & 0xFFFF;
        break;
    }
    case kDpmiSetVector: {
        const uint32_t saved = platform_save_and_disable_interrupts();
        *vector_entry(uint8_t(regs.ebx)) = low16(regs.ecx) << 16 | low16(regs.edx);
        platform_restore_interrupts(saved);
        break;
    }
    default:
        set_result_carry(regs, kDpmiUnsupported);
        break;
    }
}

}  // namespace

void dos_services_set_arena(uint32_t start, uint32_t end) { arena = {start, end, 0}; }

void platform_interrupt(uint8_t vector, RegisterBlock& regs) {
    if (vector == kIntDpmi) {
        dpmi_service(regs);
        return;
    }
    if (vector == kIntDos && ((regs.eax >> 8) & 0xFF) == kDosTerminate) {
        dos_exit(regs.eax & 0xFF);  // gives the XMS block back first
    }
    // A vector nobody set (0000:0000) is a service that is not there.
    if (*vector_entry(vector) == 0) {
        regs.carry = true;
        return;
    }
    dos_int(vector, &regs);
}

// Each of the program's handlers gets one entry stub, which the vector names.
FarPointer platform_handler_address(InterruptHandler handler) {
    uint32_t slot = 0;
    while (slot < kDosHandlerSlots && dos_handler_slots[slot] != nullptr && dos_handler_slots[slot] != handler) {
        ++slot;
    }
    if (slot == kDosHandlerSlots) return {};  // more handlers than stubs: none
    dos_handler_slots[slot] = handler;
    return {dos_handler_stubs[slot], platform_code_selector()};
}

void platform_call_as_interrupt(FarPointer handler) { dos_call_far_interrupt(handler.offset, handler.selector); }

// start.asm's dos_int reads and writes the block at these offsets.
static_assert(__builtin_offsetof(RegisterBlock, eax) == 0 && __builtin_offsetof(RegisterBlock, edi) == 20);
static_assert(__builtin_offsetof(RegisterBlock, ds) == 24 && __builtin_offsetof(RegisterBlock, es) == 26);
static_assert(__builtin_offsetof(RegisterBlock, carry) == 28 && __builtin_offsetof(RegisterBlock, zero) == 29);
