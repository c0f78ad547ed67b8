// The catchable ending signals (INT, TERM, HUP, QUIT): the first one asks
// the running PC to stop, so that every mode ends within a frame and
// leaves no half-written file; the exit code is then 128 + its number. A
// second one ends the process at once.
#pragma once

#include "machine/pc.h"

namespace host {

// Installs the handlers; call once, before any output is opened.
void signals_install();
// The PC a signal stops (nullptr: none). One caught earlier stops it at once.
void signals_watch(pc::Pc* pc);
// The signal caught so far, 0 when none.
int signals_caught();
// "interrupted by SIGTERM"
const char* signals_name(int signal_number);

}  // namespace host
