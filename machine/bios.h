// The BIOS: the timer interrupt handler (INT 8) and the video service (INT 10h).
#pragma once

#include "platform/platform.h"

namespace pc {

struct Pc;

// Counts the tick (with the midnight rollover), calls INT 1Ch, sends EOI.
void bios_int8(Pc& pc);
// AX=0x0013 mode 13h (clears video memory, default DAC), AX=0x0003 text.
void bios_int10(Pc& pc, RegisterBlock& regs);

}  // namespace pc
