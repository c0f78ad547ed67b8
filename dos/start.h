// What start.asm provides: the facts found at start-up and the routines the
// C++ code cannot express.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t kDosHandlerSlots = 4;

extern "C" {
extern uint16_t dos_psp_segment;   // the program segment prefix
extern uint32_t dos_image_base;    // linear base of the one segment (CS = DS = SS)
extern uint32_t dos_xms_linear;    // the locked XMS block
extern uint32_t dos_xms_bytes;
extern InterruptHandler dos_handler_slots[kDosHandlerSlots];
extern const uint32_t dos_handler_stubs[kDosHandlerSlots];  // entry offsets

void dos_int(uint32_t vector, RegisterBlock* regs);
void dos_call_far_interrupt(uint32_t offset, uint32_t segment);
void dos_call_on_stack(uint32_t offset, uint32_t segment, void (*function)());
[[noreturn]] void dos_exit(uint32_t code);
}
