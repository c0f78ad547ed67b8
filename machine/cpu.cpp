// The CPU model: events and interrupts are taken between platform calls,
// as a real CPU takes them between instructions.
#include "machine/cpu.h"

#include <cstdio>

#include "machine/pc_internal.h"

namespace pc {

// Decides when pending events and interrupts run, and calls handlers for far pointers. Servicing
// takes one piece of work at a time until none is left, while a halt jumps the clock from event to
// event until an IRQ has been handled. Changes to the interrupt flag go through one setter, which
// keeps the scheduler's cached attention clock in step.
void cpu_fault(const std::string& message) { throw ProgramFault(message); }

bool cpu_work_due(const Pc& pc) { return pc.sched.now >= pc.sched.attention; }

void cpu_refresh_attention(Pc& pc) {
    sched_hold(pc.sched, pc.cpu.interrupts_enabled && pic_deliverable(pc.pic));
}

void cpu_set_interrupt_flag(Pc& pc, bool enabled) {
    pc.cpu.interrupts_enabled = enabled;
    cpu_refresh_attention(pc);
}

// The attention clock covers events and interrupts but not a stop request, which needs its own
// test.
bool cpu_needs_service(const Pc& pc) { return cpu_work_due(pc) || pc_stop_requested(pc); }

namespace {

enum class Took { nothing, event, irq };

// Takes one piece of pending work: a due event first, then a deliverable IRQ.
Took take_pending(Pc& pc) {
    if (pc_stop_requested(pc)) throw RunStopped{false};
    if (pc.sched.now >= pc.sched.next_time) {
        pc_dispatch_event(pc, sched_pop(pc.sched));
        return Took::event;
    }
    if (pc.cpu.interrupts_enabled && pic_deliverable(pc.pic)) {
        cpu_deliver_irq0(pc);
        return Took::irq;
    }
    return Took::nothing;
}

}  // namespace

void cpu_service(Pc& pc) {
    // One piece of work can make another due: an event may raise an interrupt, and a handler may
    // use up clocks.
    while (take_pending(pc) != Took::nothing) {
    }
}

void cpu_deliver_irq0(Pc& pc) {
    trace_irq(pc.trace, pc.sched.now, 0);
    pc.cpu.last_irq_clock = pc.sched.now;
    pic_acknowledge(pc.pic);
    bool saved = pc.cpu.interrupts_enabled;
    // Clearing the flag after the acknowledgement also recomputes attention from the new PIC
    // state.
    cpu_set_interrupt_flag(pc, false);
    cpu_call_far(pc, pc.vectors.vectors[8]);
    cpu_set_interrupt_flag(pc, saved);
}

namespace {

// Whether anything can still end a halt with interrupts enabled.
bool can_wake(const Pc& pc) {
    // An IRQ 0 still in service or masked blocks the only interrupt that can end the halt.
    if (pc.pic.in_service || (pc.pic.mask & 1)) return false;
    return pc.pic.request || pc.pit.running;
}

}  // namespace

void cpu_halt(Pc& pc) {
    for (;;) {
        Took took = take_pending(pc);
        if (took == Took::irq) return;
        // An event alone does not end the halt; it may have raised the IRQ, so look again.
        if (took == Took::event) continue;
        if (!pc.cpu.interrupts_enabled) cpu_fault("halt with interrupts disabled: nothing can wake the processor");
        if (!can_wake(pc)) cpu_fault("halt with IRQ 0 in service or stopped: nothing can wake the processor");
        // Skips the idle time, so the next pass finds that event due.
        pc.sched.now = pc.sched.next_time;
    }
}

namespace {

struct DepthGuard {
    Cpu& cpu;
    explicit DepthGuard(Cpu& c) : cpu(c) {
        if (++cpu.interrupt_depth > kMaxInterruptDepth) {
            // A constructor that throws never gets its destructor run, so the count is taken back
            // by hand.
            --cpu.interrupt_depth;
            cpu_fault("interrupt handlers nested too deep");
        }
    }
    ~DepthGuard() { --cpu.interrupt_depth; }
};

[[noreturn]] void unknown_pointer(FarPointer fp) {
    char text[80];
    std::snprintf(text, sizeof text, "call to an unknown far pointer %04x:%08x", fp.selector, fp.offset);
    cpu_fault(text);
}

}  // namespace

void cpu_call_far(Pc& pc, FarPointer fp) {
    DepthGuard guard(pc.cpu);
    if (fp.selector == kBiosSelector) {
        if (fp.offset == kBiosInt8Offset) return bios_int8(pc);
        if (fp.offset == kBiosIretOffset) return;
        unknown_pointer(fp);
    }
    InterruptHandler handler = handlers_lookup(pc.handlers, fp);
    if (!handler) unknown_pointer(fp);
    handler();
}

void cpu_call_as_interrupt(Pc& pc, FarPointer fp) {
    bool saved = pc.cpu.interrupts_enabled;
    cpu_call_far(pc, fp);
    // The handler may have changed the flag, as bios_int8 does, so the caller's value is put back.
    cpu_set_interrupt_flag(pc, saved);
}

void cpu_software_interrupt(Pc& pc, uint8_t vector) {
    bool saved = pc.cpu.interrupts_enabled;
    cpu_set_interrupt_flag(pc, false);
    cpu_call_far(pc, pc.vectors.vectors[vector]);
    cpu_set_interrupt_flag(pc, saved);
}

}  // namespace pc
