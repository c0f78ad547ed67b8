// The live show: the PC's screen in a window, its sound on the audio
// device, run in real time. The audio device's clock paces the PC (each
// retrace waits while the queue holds more than a little sound), so the
// sound never drifts from the pictures; without sound, the host's clock does.
#pragma once

#include <memory>
#include <string>

#include "machine/pc.h"

namespace front {

struct LiveOptions {
    int window_width = 960;
    int window_height = 720;
    bool card_present = true;
    bool want_audio = true;    // false: never open the audio device
    std::string shot_path;     // PNG of the window once the first picture stood still
    double shot_settle_seconds = 0.3;
};

struct LiveSession;
struct LiveSessionDeleter {
    void operator()(LiveSession* session) const;
};
using LiveSessionPtr = std::unique_ptr<LiveSession, LiveSessionDeleter>;

// Null when there is no display (error says why). An audio device that
// will not open leaves the session silent (live_session_silent).
LiveSessionPtr live_session_open(const LiveOptions& options, std::string& error);
bool live_session_silent(const LiveSession& session);
const std::string& live_session_audio_error(const LiveSession& session);

// Attaches the frame and audio sinks to pc for the next run.
void live_session_attach(LiveSession& session, pc::Pc& pc);

// True once the user asked to end (the run was asked to stop).
bool live_session_quit(const LiveSession& session);

// True when the run was stopped for a seek (Left or Right, 5 s): the caller
// runs a fresh PC from power-on with the session attached again, which
// replays it silently and unseen to the sought clock, so that what follows
// is exactly what a run that got there by playing shows and sounds.
bool live_session_seek_pending(const LiveSession& session);

// A failure of the window's screenshot, empty if none.
const std::string& live_session_error(const LiveSession& session);

// Lets the queued sound play out after a natural end.
void live_session_drain(LiveSession& session);

}  // namespace front
