// The web page's run of a program on the PC, in slices: the sinks collect
// the card's sound and the changed screens, and hand them to the page by
// suspending the whole run (the page resumes it when it wants more). A seek
// replays from power-on without sound or pictures up to its clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/front/screen_change.h"
#include "machine/pc.h"

namespace web {

// A stretch of the slice's sound: frames at 617400 / voices per second,
// the last of them due at end_clock.
struct AudioSpan {
    uint32_t frames = 0;
    uint32_t voices = 14;
    pc::Clock end_clock = 0;
};

// A screen that differs from the one handed out before it.
struct Screen {
    pc::Clock clock = 0;           // the retrace at which it was handed out
    std::vector<uint8_t> rgb;      // pc::kScreenRgbBytes
};

// What the run produced since the page last took it.
struct Slice {
    std::vector<int16_t> audio;    // interleaved left/right
    std::vector<AudioSpan> spans;  // in order, covering audio
    std::vector<Screen> screens;   // in order
    pc::Clock clock = 0;           // the PC's clock when the slice was handed out
};

struct Session {
    pc::Config config;
    void (*entry)() = nullptr;
    // Sound and pictures before this clock are not handed out (a seek).
    pc::Clock seek_clock = 0;
    // Live: hand out a slice once it holds this many sound frames.
    size_t goal_frames = 4096;
    // Replay: hand out an empty slice after this much host time, so the
    // page stays responsive during a long seek.
    double replay_budget_ms = 30;
    // Hands the slice to the page; returns when the page wants more.
    std::function<void()> suspend;
    // The host's clock in milliseconds (never used inside the PC).
    std::function<double()> host_ms;
    // Runs before the entry, on the fresh PC (song mode attaches its module).
    std::function<void(pc::Pc&)> prepare;

    // The run's state, read by the page.
    std::unique_ptr<pc::Pc, void (*)(pc::Pc*)> pc{nullptr, nullptr};
    bool landed = false;           // past the seek clock: slices carry output
    bool screens_on = false;       // the frame sink is attached
    bool abandon = false;          // the page gave this run up: end it
    bool finished = false;         // the entry returned or the run stopped
    pc::RunResult result;
    uint64_t card_frames = 0;      // card frames from power-on to the end of the slice
    uint64_t first_frame = 0;      // card frame number of the first frame handed out
    Slice slice;
    std::vector<uint8_t> last_rgb; // the screen last handed out
    front::ScreenChange change;    // skips the PC's unchanged screens unbuilt
    // The picture changes since the frame sink went on, as the timeline
    // counts them.
    front::ChangeWatcher pictures;
    double slice_start_ms = 0;
};

// Runs the entry on a fresh PC to its end (or until abandoned), calling
// suspend whenever a slice is ready. The last slice is left in s.slice.
void session_run(Session& s);

// Empties the slice once the page has copied it.
void session_take_slice(Session& s);
void session_take_slice_parts(Slice& slice);

// Card frames due at a clock, from a block that ended at end_clock.
uint32_t frames_before(const pc::AudioBlock& block, pc::Clock clock);

}  // namespace web
