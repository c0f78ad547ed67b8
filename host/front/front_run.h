// The front ends' modes over one PC run: the live window with sound, or
// headless recording (file, PNG frames, timeline picture), with the
// fallbacks of a machine without display or sound.
#pragma once

#include <functional>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "host/front/recorder.h"
#include "machine/pc.h"

namespace front {

struct FrontOptions {
    bool headless = false;
    std::string record_path;        // .mp4 / .mkv / .wav / .flac
    std::string frames_dir;         // a PNG per screen change
    std::string timeline_path;      // waveform with picture changes, PNG
    std::string window_shot_path;   // the live window once picture 0 is up, PNG
    int width = 960;                // window and video size
    int height = 720;
    bool record_without_display = true;  // no display: record kNoDisplayRecording, else run headless
    // The caller's own outputs (the trace): when one of them has failed by
    // the run's end, the recording, frames and timeline are not committed
    // either, so that a run leaves all its outputs or none.
    std::function<bool()> caller_failed;
    std::string record_format;      // "mp4", "mkv", "wav", "flac"; empty: by the path's extension
    RecordTags tags;                // the recording's title and program
    double gain_db = 0;             // on the recording's sound
    // The run's end on a fresh PC, for a recording's progress line; asked
    // only when the line is shown. Empty: the total is not shown.
    std::function<pc::Clock()> measure_end;
    // A fresh PC of the same configuration, for the window's seeks (which
    // replay from power-on). Empty: the window does not seek.
    std::function<std::unique_ptr<pc::Pc, void (*)(pc::Pc*)>()> fresh_pc;
};

// Where a run without a display records to.
constexpr const char* kNoDisplayRecording = "slideshow.mp4";

struct FrontResult {
    pc::RunResult run;
    int signal = 0;                 // the signal that ended the run, 0 = none
    std::string error;              // a front end failed (nothing half-written is left)
    // After a seek, the PC that ran last (the one given ran only up to the seek).
    std::unique_ptr<pc::Pc, void (*)(pc::Pc*)> replayed{nullptr, nullptr};
};

// Runs entry on pc (made with a card if card_present) with the front ends
// that options ask for, attaching their sinks. One-line notices go to stderr.
FrontResult front_run(pc::Pc& pc, bool card_present, void (*entry)(), const FrontOptions& options,
                      std::optional<pc::Clock> limit);

// True when nothing but the plain live show was asked for.
bool front_wants_window(const FrontOptions& options);

}  // namespace front
