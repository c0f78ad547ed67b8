// Hooking IRQ 0 through DPMI, DOS or the resident INT 61h timer service,
// with exactly the registers each service takes. Results are not checked.
#include "hardware/timer_hook.h"

#include "hardware/timer.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kMethodDpmi = 0;          // DPMI protected-mode vectors
constexpr uint8_t kMethodDos = 1;           // DOS get and set vector
constexpr uint8_t kMethodTimerService = 2;  // the INT 61h service

constexpr uint8_t kIntDos = 0x21;
constexpr uint8_t kIntDpmi = 0x31;
constexpr uint8_t kIntTimerService = 0x61;

constexpr uint32_t kTimerVector = 8;         // IRQ 0
constexpr uint32_t kDpmiGetVector = 0x0204;  // BL vector; CX:EDX out
constexpr uint32_t kDpmiSetVector = 0x0205;  // BL vector; CX:EDX in
constexpr uint32_t kDosGetVector8 = 0x3508;  // ES:EBX out
constexpr uint32_t kDosSetVector8 = 0x2508;  // DS:EDX in
constexpr uint32_t kServiceGetHandler = 0x4A00;  // AH = 0x4A, BX = 0; CX:EDX out
constexpr uint32_t kServiceSetHandler = 0x4B00;  // AH = 0x4B, BX = 0; CX:EDX in

FarPointer read_vector(uint8_t method) {
    RegisterBlock regs;
    switch (method) {
    case kMethodDpmi:
        regs.eax = kDpmiGetVector;
        regs.ebx = kTimerVector;
        platform_interrupt(kIntDpmi, regs);
        return {regs.edx, static_cast<uint16_t>(regs.ecx)};
    case kMethodDos:
        regs.eax = kDosGetVector8;
        platform_interrupt(kIntDos, regs);
        return {regs.ebx, regs.es};
    default:  // kMethodTimerService
        regs.eax = kServiceGetHandler;
        regs.ebx = 0;
        platform_interrupt(kIntTimerService, regs);
        return {regs.edx, static_cast<uint16_t>(regs.ecx)};
    }
}

void write_vector(uint8_t method, FarPointer handler) {
    RegisterBlock regs;
    switch (method) {
    case kMethodDpmi:
        regs.eax = kDpmiSetVector;
        regs.ebx = kTimerVector;
        regs.ecx = handler.selector;
        regs.edx = handler.offset;
        platform_interrupt(kIntDpmi, regs);
        break;
    case kMethodDos:
        regs.eax = kDosSetVector8;
        regs.ds = handler.selector;
        regs.edx = handler.offset;
        platform_interrupt(kIntDos, regs);
        break;
    default:  // kMethodTimerService
        regs.eax = kServiceSetHandler;
        regs.ebx = 0;
        regs.ecx = handler.selector;
        regs.edx = handler.offset;
        platform_interrupt(kIntTimerService, regs);
        break;
    }
}

bool method_hooks(uint8_t method) {
    return method == kMethodDpmi || method == kMethodDos || method == kMethodTimerService;
}

}  // namespace

void timer_hook_vector(PlayerState& state) {
    if (!method_hooks(state.timer_method)) return;
    const FarPointer previous = read_vector(state.timer_method);
    state.old_timer_offset = previous.offset;
    state.old_timer_selector = previous.selector;
    write_vector(state.timer_method, platform_handler_address(timer_isr));
}

void timer_unhook_vector(const PlayerState& state) {
    if (!method_hooks(state.timer_method)) return;
    write_vector(state.timer_method, {state.old_timer_offset, state.old_timer_selector});
}
