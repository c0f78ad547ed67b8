// The CPU model: the interrupt flag, interrupt delivery and nesting, halt,
// far calls into handlers, and the ways a run ends.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace pc {

struct Pc;

constexpr int kMaxInterruptDepth = 64;  // deeper nesting would only exhaust the host stack

struct Cpu {
    // IF, set through cpu_set_interrupt_flag; the extender enters the
    // program with it clear.
    bool interrupts_enabled = false;
    FarPointer stack;                 // SS:ESP as the program last switched it
    int interrupt_depth = 0;          // handlers entered and not yet returned
    int64_t last_irq_clock = 0;       // when IRQ 0 was last delivered
};

// INT 21h AH=4Ch: unwinds the program back to pc_run.
struct ProgramExit {
    int code;
};
// The run ends early: the virtual-time limit passed or the host asked.
struct RunStopped {
    bool limit;
};
// The program did something the machine cannot go on from.
struct ProgramFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void cpu_fault(const std::string& message);

// Due events and deliverable interrupts, before anything the program does.
void cpu_service(Pc& pc);
bool cpu_needs_service(const Pc& pc);
// A due event or a deliverable interrupt: the service without the stop.
bool cpu_work_due(const Pc& pc);
// After the interrupt flag or the PIC changes: whether an interrupt now
// waits to be taken, for cpu_work_due's one comparison.
void cpu_refresh_attention(Pc& pc);
void cpu_set_interrupt_flag(Pc& pc, bool enabled);
inline void cpu_enter(Pc& pc) {
    if (cpu_needs_service(pc)) cpu_service(pc);
}

void cpu_deliver_irq0(Pc& pc);
void cpu_halt(Pc& pc);
// CALL FAR to whatever the pointer names; the flags are the caller's.
void cpu_call_far(Pc& pc, FarPointer fp);
// PUSHFD + CALL FAR ... IRET: IF comes back as it was.
void cpu_call_as_interrupt(Pc& pc, FarPointer fp);
// INT n through the vector table: IF cleared for the handler, then restored.
void cpu_software_interrupt(Pc& pc, uint8_t vector);

}  // namespace pc
