// The resident timer service on INT 61h.
#pragma once

#include "platform/platform.h"

namespace pc {

struct Pc;

// AH=4Ah BX=0: IRQ 0 handler into CX:EDX; AH=4Bh BX=0: set it from CX:EDX.
void int61_service(Pc& pc, RegisterBlock& regs);

}  // namespace pc
