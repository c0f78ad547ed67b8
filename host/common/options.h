// The slideshow executable's command line, as a plain struct.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace host {

struct Options {
    bool headless = false;                 // no window, no audio, as fast as possible
    std::string trace_path;                // --trace FILE, empty = none
    std::string screenshot_path;           // --screenshot FILE.png, empty = none
    std::optional<double> max_seconds;     // bound on virtual time
    uint16_t gus_port = 0x240;             // --gus-port HEX
    bool gus_port_given = false;           // moves the default ULTRASND with it
    bool no_gus = false;                   // --no-gus: an empty slot
    std::vector<std::string> environment;  // --env NAME=VALUE, in order
    std::optional<uint32_t> dpmi_memory_bytes;  // --dpmi-memory BYTES
    std::string record_path;               // --record FILE (.mp4 .mkv .wav .flac, "-"): headless
    std::string record_format;             // --format KIND: the recording's kind whatever its name
    double gain_db = 0;                    // --gain DB on the recording's sound
    std::string frames_dir;                // --frames DIR: a PNG per screen change, headless
    std::string timeline_path;             // --timeline FILE.png: waveform and picture changes, headless
    std::string window_shot_path;          // --window-shot FILE.png: the window once picture 0 is up
    std::string module_path;               // --module FILE: another song in the embedded one's place
    int width = 960;                       // --size WxH of the window and the video
    int height = 720;
};

// Parses the command line into options. Returns -1 to go on running, or the
// exit code to end with at once (0 after --help or --version, 2 on an
// error, whose message has gone to stderr).
int options_parse(int argc, const char* const* argv, Options& options);

// A sentence when an output would replace the --module file or is named
// for another format than it holds (--screenshot x.jpg); empty when fine.
std::string options_check_outputs(const Options& options);

// The PC's configuration: defaults, then the host's ULTRASND (nullptr if
// unset), then --env, --gus-port / --no-gus and --dpmi-memory. A --gus-port
// that neither the host's ULTRASND nor an --env ULTRASND= overrides moves
// the default ULTRASND to the same port, so the program finds the card. Check it with
// pc::config_check before use: a long environment may not fit.
pc::Config options_config(const Options& options, const char* host_ultrasnd);

// The longest --max-seconds: far beyond any song, far below the clock's range.
constexpr double kMaxLimitSeconds = 1e6;

// The --max-seconds bound in PIT clocks.
std::optional<pc::Clock> options_limit_clocks(const Options& options);

}  // namespace host
