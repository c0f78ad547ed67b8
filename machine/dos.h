// DOS: the process (PSP and environment) and INT 21h.
#pragma once

#include "platform/platform.h"

namespace pc {

struct Pc;

// AH=25h set vector, AH=35h get vector, AH=4Ch terminate (does not return).
void dos_int21(Pc& pc, RegisterBlock& regs);
// The environment block from the configuration and the PSP pointing at it.
void dos_build_process(Pc& pc);

}  // namespace pc
