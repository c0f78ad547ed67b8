// The catchable ending signals (INT, TERM, HUP, QUIT), one policy for every
// program and mode: the first one asks the running PC to stop (or the run
// to end at its next check), so that every mode ends within a frame after
// removing its temporaries; the exit code is then 128 + its number. Later
// ones change nothing: the cleanup the first one started runs to its end.
#pragma once

#include "machine/pc.h"

namespace host {

// A run ended by signal N exits with 128 + N, as shells expect.
constexpr int kSignalExitBase = 128;

// Installs the handlers (and ignores SIGPIPE: a closed pipe is an output
// error); call once, before any output is opened.
void signals_install();
// The PC a signal stops (nullptr: none). One caught earlier stops it at once.
void signals_watch(pc::Pc* pc);
// The signal caught so far, 0 when none.
int signals_caught();
// "SIGTERM"
const char* signals_name(int signal_number);
// 128 + N once signal N was caught, otherwise `code`.
int signals_exit_code(int code);

}  // namespace host
