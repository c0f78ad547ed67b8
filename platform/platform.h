// The program's only way to the PC: ports, the interrupt flag, software
// interrupts, flat memory and interrupt hooking, as free functions.
#pragma once

#include <cstdint>

// Registers passed to and from a software interrupt; carry is the CF result,
// zero the ZF result where a service reports in it (INT 16h's key check).
struct RegisterBlock {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;
    bool zero = false;
};

// A protected-mode far pointer (selector:offset) naming a handler or a stack.
struct FarPointer {
    uint32_t offset = 0;
    uint16_t selector = 0;
};

// A handler of the program: entered as an interrupt, ends as if with IRET.
using InterruptHandler = void (*)();

// Port input and output. Each access is one bus cycle of the PC.
uint8_t platform_in8(uint16_t port);
uint16_t platform_in16(uint16_t port);
void platform_out8(uint16_t port, uint8_t value);
void platform_out16(uint16_t port, uint16_t value);

// The interrupt flag: CLI, STI, PUSHFD+CLI, POPFD, HLT.
void platform_disable_interrupts();
void platform_enable_interrupts();
uint32_t platform_save_and_disable_interrupts();
void platform_restore_interrupts(uint32_t saved_flags);
void platform_halt();

// INT n with a register block (10h video BIOS, 21h DOS, 31h DPMI, 61h timer
// service). INT 21h AH=4Ch does not return.
void platform_interrupt(uint8_t vector, RegisterBlock& regs);

// The flat data segment (base 0): a linear address as a host pointer.
uint8_t* platform_linear(uint32_t linear_address);
// A 16-bit word read through a selector (the PSP's environment selector).
uint16_t platform_read_word(uint16_t selector, uint32_t offset);

// The extender's entry state.
uint16_t platform_psp_selector();
uint16_t platform_code_selector();
uint16_t platform_data_selector();

// The far pointer (code selector, offset) by which vectors name a handler.
FarPointer platform_handler_address(InterruptHandler handler);
// PUSHFD then CALL FAR: runs whatever handler the pointer names, the BIOS's
// included; the flags are restored when it returns.
void platform_call_as_interrupt(FarPointer handler);

// The stack now in use (SS:ESP), and a call run on another stack: the PC
// records the switch, the host code itself stays on the host stack.
FarPointer platform_current_stack();
void platform_call_on_stack(FarPointer stack_top, void (*function)());
