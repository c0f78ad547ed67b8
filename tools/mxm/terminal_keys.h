// Single keys from a terminal without Enter, for mxm play: raw input while
// the guard lives, restored however the program leaves.
#pragma once

#include <optional>

struct TerminalKeys;

// Puts standard input in raw mode when it is a terminal (Ctrl+C still
// interrupts). Null when standard input is not a terminal.
TerminalKeys* terminal_keys_open();
void terminal_keys_close(TerminalKeys* keys);
// The next key pressed, if any; never waits.
std::optional<char> terminal_keys_poll(TerminalKeys* keys);
