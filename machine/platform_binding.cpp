// The platform functions, bound to the one PC that runs the program.
#include <cstdio>

#include "machine/pc_internal.h"
#include "platform/platform.h"

namespace pc {

namespace {
// The PC of the current run: the platform's only global.
Pc* bound_pc = nullptr;

constexpr uint32_t kFlagsInterrupt = 0x200;  // EFLAGS.IF
constexpr uint32_t kFlagsReserved = 0x002;   // EFLAGS bit 1 always reads 1
constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kDpmiVector = 0x31;
constexpr uint8_t kTimerServiceVector = 0x61;
}  // namespace

Pc* pc_bound() { return bound_pc; }
// Only the pointer is kept: the PC stays with its owner, who must unbind it with nullptr before it
// is destroyed, or the next platform call would use a dead object.
void pc_bind(Pc* pc) { bound_pc = pc; }

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void no_pc() { throw ProgramFault("platform call with no PC running"); }

// Every port access passes here: the check stays inline, the throw out of line.
inline Pc& bound() {
    if (!bound_pc) [[unlikely]] no_pc();
    return *bound_pc;
}

// Every platform call is an instruction boundary: events and interrupts first.
Pc& enter() {
    Pc& pc = bound();
    // Callers pass enter() as an argument, so this boundary work is finished before the body of
    // the bus or CPU function they call begins.
    cpu_enter(pc);
    return pc;
}

// The commonest access: nothing due, nothing traced, no stop asked, a
// mapped port. It goes straight to the device's handler and keeps nothing
// around the call; anything else takes the whole way.
inline Pc* quick(uint16_t port) {
    Pc* pc = bound_pc;
    // The null test must come first, as the rest reads through pc. The port bound keeps the
    // callers' index into bus.readers and bus.writers within the mapped range. A relaxed load is
    // enough because only the flag's own value matters: a stop raised just after it is seen by the
    // next platform call. With no PC bound this yields null, and the whole way then throws through
    // bound().
    if (pc && port < kBusMappedPorts && pc->whole_way.load(std::memory_order_relaxed) == 0 && !cpu_work_due(*pc))
        [[likely]] return pc;
    return nullptr;
}

[[gnu::noinline]] uint8_t in8_whole(uint16_t port) { return bus_in8(enter(), port); }
[[gnu::noinline]] void out8_whole(uint16_t port, uint8_t value) { bus_out8(enter(), port, value); }
[[gnu::noinline]] void out16_whole(uint16_t port, uint16_t value) { bus_out16(enter(), port, value); }

}  // namespace

}  // namespace pc

using pc::enter;

uint8_t platform_in8(uint16_t port) {
    // No trace call is needed here: an attached trace sink sets a bit in whole_way, and quick()
    // then returns null.
    if (pc::Pc* pc = pc::quick(port)) return pc->bus.readers[port](*pc, port);
    return pc::in8_whole(port);
}

// Word reads have no quick way; each one passes through enter().
uint16_t platform_in16(uint16_t port) { return pc::bus_in16(enter(), port); }

void platform_out8(uint16_t port, uint8_t value) {
    if (pc::Pc* pc = pc::quick(port)) return pc->bus.writers[port](*pc, port, value);
    pc::out8_whole(port, value);
}

void platform_out16(uint16_t port, uint16_t value) {
    if (pc::Pc* pc = pc::quick(port)) return pc::bus_write16(*pc, port, value);
    pc::out16_whole(port, value);
}

void platform_disable_interrupts() { pc::cpu_set_interrupt_flag(enter(), false); }
void platform_enable_interrupts() { pc::cpu_set_interrupt_flag(enter(), true); }

uint32_t platform_save_and_disable_interrupts() {
    pc::Pc& pc = enter();
    // The flag is read after enter() and before it is cleared, so pairs nest. An outer save with
    // interrupts on returns 0x202, an inner one returns 0x002; the inner restore then leaves them
    // off and the outer one turns them on again.
    uint32_t flags = pc::kFlagsReserved | (pc.cpu.interrupts_enabled ? pc::kFlagsInterrupt : 0);
    pc::cpu_set_interrupt_flag(pc, false);
    return flags;
}

void platform_restore_interrupts(uint32_t saved_flags) {
    // Only IF counts; the other bits of saved_flags are ignored.
    pc::cpu_set_interrupt_flag(enter(), (saved_flags & pc::kFlagsInterrupt) != 0);
}

// Uses bound() rather than enter(), so no cpu_enter runs before cpu_halt takes over.
void platform_halt() { pc::cpu_halt(pc::bound()); }

void platform_interrupt(uint8_t vector, RegisterBlock& regs) {
    pc::Pc& pc = enter();
    // Traced before the dispatch, so the line shows EAX as the program passed it, not what a
    // service leaves there. The clock is read after enter() has done its work.
    pc::trace_int(pc.trace, pc.sched.now, vector, regs.eax);
    switch (vector) {
    case pc::kVideoVector: pc::bios_int10(pc, regs); break;
    case pc::kDosVector: pc::dos_int21(pc, regs); break;
    case pc::kDpmiVector: pc::dpmi_int31(pc, regs); break;
    case pc::kTimerServiceVector: pc::int61_service(pc, regs); break;
    // Any other vector goes to the CPU without the register block, so regs comes back as it was.
    default: pc::cpu_software_interrupt(pc, vector); break;
    }
}

uint8_t* platform_linear(uint32_t linear_address) {
    pc::Pc& pc = enter();
    uint8_t* p = pc::memory_pointer(pc.mem, linear_address);
    if (!p) {
        char text[64];
        std::snprintf(text, sizeof text, "linear address %08x outside memory", linear_address);
        pc::cpu_fault(text);
    }
    return p;
}

uint16_t platform_read_word(uint16_t selector, uint32_t offset) {
    pc::Pc& pc = enter();
    uint32_t base = 0;
    if (!pc::selector_base(selector, base)) {
        char text[64];
        std::snprintf(text, sizeof text, "read through an unknown selector %04x", selector);
        // The code below relies on cpu_fault not returning: base would still be 0 and the read
        // would go to the wrong place.
        pc::cpu_fault(text);
    }
    uint32_t linear = base + offset;
    // Each byte is looked up by itself, since the second may lie outside memory when the first
    // does not. Bytes 34 and 12 in that order give 0x1234, whatever the alignment or the host's
    // byte order.
    const uint8_t* lo = pc::memory_pointer(pc.mem, linear);
    const uint8_t* hi = pc::memory_pointer(pc.mem, linear + 1);
    if (!lo || !hi) pc::cpu_fault("word read outside memory");
    return static_cast<uint16_t>(*lo | *hi << 8);
}

// The selectors are constants, but the call is still an instruction boundary: enter() runs for its
// effect and its result is dropped.
uint16_t platform_psp_selector() { return enter(), pc::kPspSelector; }
uint16_t platform_code_selector() { return enter(), pc::kCodeSelector; }
uint16_t platform_data_selector() { return enter(), pc::kDataSelector; }

FarPointer platform_handler_address(InterruptHandler handler) {
    return pc::handlers_address(enter().handlers, handler);
}

void platform_call_as_interrupt(FarPointer handler) { pc::cpu_call_as_interrupt(enter(), handler); }

FarPointer platform_current_stack() { return enter().cpu.stack; }

void platform_call_on_stack(FarPointer stack_top, void (*function)()) {
    pc::Pc& pc = enter();
    FarPointer saved = pc.cpu.stack;
    // Only the emulated stack pointer moves; function() itself runs on the host's stack. Putting
    // the saved value back lets such calls nest.
    pc.cpu.stack = stack_top;
    function();
    pc.cpu.stack = saved;
}
