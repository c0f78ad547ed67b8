// Signal handlers that only set atomics: async-signal-safe by construction.
#include "host/common/signals.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> caught{0};
std::atomic<pc::Pc*> watched{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pc::Pc*>::is_always_lock_free);

extern "C" void on_ending_signal(int number) {
    // Only the first counts: a second one, however soon, must not cut the
    // cleanup short and leave a temporary behind.
    int none = 0;
    if (!caught.compare_exchange_strong(none, number)) return;
    if (pc::Pc* pc = watched.load()) pc::pc_request_stop(*pc);
}

}  // namespace

void signals_install() {
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a pipe or terminal that no one
    // reads returns with EINTR, so that the run can end. Only these
    // signals have a handler, and each of them ends the run anyway.
    action.sa_flags = 0;
    for (int number : kEndingSignals) {
        // One ignored from the start stays ignored: nohup's SIGHUP, the
        // SIGINT and SIGQUIT of a job a script started in the background.
        struct sigaction inherited {};
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
    // A reader that goes away (`| head`) makes the write fail with EPIPE,
    // an output error like any other, instead of killing the run with its
    // other outputs' temporaries left behind.
    std::signal(SIGPIPE, SIG_IGN);
}

void signals_watch(pc::Pc* pc) {
    watched.store(pc);
    if (pc && caught.load() != 0) pc::pc_request_stop(*pc);
}

int signals_caught() { return caught.load(); }

int signals_exit_code(int code) {
    const int number = caught.load();
    return number ? kSignalExitBase + number : code;
}

const char* signals_name(int number) {
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
    }
}

}  // namespace host
