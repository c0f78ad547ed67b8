// The version answered from .preinit_array: only the C library is ready.
#include "host/common/asked_alone.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "host/common/version.h"

namespace host {

void version_answer_before_init(int argc, const char* const* argv, const char* program) {
    if (!version_asked_alone(argc, argv)) return;
    // As the run would, with its handlers in place: a reader gone is an
    // EPIPE, not the end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %s\n", program, slideshow_version());
    if (length > 0 && write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0) {
        // Nothing to tell: the parser's answer ignores a failed write too.
    }
    _exit(0);
}

}  // namespace host
