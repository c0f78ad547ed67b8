// `--version` or `--help` as the whole command line: the commonest way to
// meet a tool, answered before any parser is built (the parser's own answer
// builds every option and unwinds an exception, most of such a run's time).
#pragma once

#include <string_view>

namespace host {

// argv is the program and `--version` alone.
inline bool version_asked_alone(int argc, const char* const* argv) {
    return argc == 2 && argv[1] == std::string_view("--version");
}

// argv is the program and `--help` or `-h` alone.
inline bool help_asked_alone(int argc, const char* const* argv) {
    return argc == 2 && (argv[1] == std::string_view("--help") || argv[1] == std::string_view("-h"));
}

// For an executable's .preinit_array: with `--version` alone, writes
// "PROGRAM VERSION" as the parser would and ends the process with 0, before
// the C++ runtime's static initialisation (its streams and locale, the
// parser's shared validators: an eighth of such a run). Otherwise returns.
void version_answer_before_init(int argc, const char* const* argv, const char* program);

}  // namespace host
