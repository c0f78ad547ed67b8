// A tool started in the background for a signal to reach: the moment its
// handler for that signal is in place, read from /proc.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tool_test {

// True once the process runs the executable named `exe` and catches the
// signal (the SigCgt mask of /proc/PID/status); false after 60 s.
inline bool wait_for_handler(pid_t pid, const std::string& exe, int signal_number) {
    namespace fs = std::filesystem;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int tries = 0; tries < 6000; ++tries) {
        std::error_code error;
        const fs::path running = fs::read_symlink(proc + "/exe", error);
        std::ifstream status(proc + "/status");
        std::string line;
        while (!error && running.filename() == exe && std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ull << (signal_number - 1))) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// In a child before it runs a tool: the ending signals at their default,
// whatever the test itself inherited (a run under nohup, or started in the
// background by a script, ignores some of them, and so would the tool).
inline void default_ending_signals() {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(number, SIG_DFL);
}

}  // namespace tool_test
