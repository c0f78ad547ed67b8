// The progress line of long headless work: virtual time done of the total,
// the percentage, the time left and the speed against real time, cut to
// the terminal's width and rewritten in place; silent off a terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "machine/pc.h"

namespace front {

struct Progress {
    std::FILE* out = nullptr;      // null: quiet (not a terminal)
    std::string label;
    std::optional<pc::Clock> total;  // the work's end, when known
    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point last_shown{};
    bool shown = false;
};

// Quiet unless stream is a terminal (null: always quiet). total, when
// known, is the clock the work ends at.
Progress progress_start(std::FILE* stream, std::string label, std::optional<pc::Clock> total = std::nullopt);
// Rewrites the line at most a few times a second.
void progress_update(Progress& progress, pc::Clock now);
// The last line, ended.
void progress_finish(Progress& progress, pc::Clock now);

// "label: 12.3/89.2 s, 14%, 0:07 left, 11.0x real time" (without a total:
// "label: 12.3 s, 11.0x real time"), cut to fit `columns` when above 0: the
// label loses its start first ("...ong/path/song.mod: 12.3/...").
std::string progress_text(const std::string& label, double virtual_s, double real_s,
                          std::optional<double> total_s = std::nullopt, int columns = 0);

// The terminal's width in columns behind fd; 0 when it is no terminal.
int terminal_columns(int fd);
// text cut to at most `columns` characters on screen (UTF-8 sequences count
// as one; escape sequences are not expected).
std::string fit_columns(const std::string& text, int columns);

}  // namespace front
