// The progress line of long headless work: virtual time done and speed
// against real time, rewritten in place on a terminal, silent elsewhere.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "machine/pc.h"

namespace front {

struct Progress {
    std::FILE* out = nullptr;      // null: quiet (not a terminal)
    std::string label;
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point last_shown{};
    bool shown = false;
};

// Quiet unless stream is a terminal (null: always quiet).
Progress progress_start(std::FILE* stream, std::string label);
// Rewrites the line at most a few times a second.
void progress_update(Progress& progress, pc::Clock now);
// The last line, ended.
void progress_finish(Progress& progress, pc::Clock now);

// "label: 12.3 s, 45.6x real time"
std::string progress_text(const std::string& label, double virtual_s, double real_s);

}  // namespace front
