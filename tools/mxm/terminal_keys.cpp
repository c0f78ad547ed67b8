// Raw terminal input through termios; the old settings come back at close
// and at exit (so a crash or exit() does not leave the terminal raw).
#include "tools/mxm/terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

struct TerminalKeys {
    termios saved{};
};

namespace {

termios saved_at_exit{};
bool restore_at_exit = false;

void restore() {
    if (restore_at_exit) tcsetattr(STDIN_FILENO, TCSANOW, &saved_at_exit);
}

}  // namespace

TerminalKeys* terminal_keys_open() {
    if (!isatty(STDIN_FILENO)) return nullptr;
    auto* keys = new TerminalKeys;
    if (tcgetattr(STDIN_FILENO, &keys->saved) != 0) {
        delete keys;
        return nullptr;
    }
    termios raw = keys->saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);  // ISIG stays: Ctrl+C is a signal
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    saved_at_exit = keys->saved;
    if (!restore_at_exit) std::atexit(restore);
    restore_at_exit = true;
    return keys;
}

void terminal_keys_close(TerminalKeys* keys) {
    if (!keys) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys->saved);
    restore_at_exit = false;
    delete keys;
}

std::optional<char> terminal_keys_poll(TerminalKeys* keys) {
    if (!keys) return std::nullopt;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return std::nullopt;
    char c = 0;
    if (read(STDIN_FILENO, &c, 1) != 1) return std::nullopt;
    return c;
}
