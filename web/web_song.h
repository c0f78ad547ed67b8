// The page's run of a song: the program's song entry on a fresh PC
// (host::song_run), its sound and its ticks handed out in slices as the
// show's are. A seek replays from the start without output up to its
// clock; a run with no seek clock reached only measures the song.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/song/song_run.h"
#include "web/web_session.h"
#include "web/web_song_view.h"

namespace web {

// One tick as heard: where the song is and what each channel has.
struct SongPoint {
    uint64_t tick = 0;               // player_tick calls from 1
    pc::Clock song_clock = 0;        // when it is heard, from the song's start
    uint32_t order = 0;
    uint32_t row = 0;
    std::vector<host::SongChannel> channels;
};

// The card's voices at one tick, kept a while after the tick is handed out
// so that the page can show them when it is heard.
struct TickVoices {
    uint64_t tick = 0;
    std::vector<VoiceShot> voices;
};

struct SongSession {
    std::vector<uint8_t> module;     // the MXM image
    SongView view;
    pc::Clock seek_clock = 0;        // nothing before it is handed out
    size_t goal_frames = 4096;       // hand out a slice once it holds this many frames
    double replay_budget_ms = 30;    // while replaying, an empty slice this often
    std::function<void()> suspend;   // hands the slice to the page; returns when it wants more
    std::function<double()> host_ms; // the host's clock (never used inside the PC)

    bool abandon = false;
    bool finished = false;
    bool landed = false;             // past the seek clock: slices carry output
    uint64_t first_frame = 0;        // song frame number of the first frame handed out
    host::SongRunResult result;
    Slice slice;                     // sound (spans in song clocks), no screens
    std::vector<SongPoint> points;   // ticks of the slice
    std::deque<TickVoices> recent;   // the last ticks' voices, oldest first
    uint64_t song_frames = 0;        // frames made from the song's start
    const pc::Pc* machine = nullptr; // during the run
    bool lead_valid = false;
    SongPoint lead;                  // the last tick before the seek clock
    double slice_start_ms = 0;
};

// A seek clock no song reaches: the run only measures.
constexpr pc::Clock kMeasureOnly = INT64_MAX / 4;

// Loads a dropped file: true with s.module and s.view set, or false with
// the message the command-line tools give for it.
bool song_session_load(SongSession& s, const std::string& name, std::vector<uint8_t> bytes, std::string& message);

void song_session_run(SongSession& s);
void song_session_take_slice(SongSession& s);

// The voices kept for a tick, or nullptr once they are gone.
const TickVoices* song_session_voices(const SongSession& s, uint64_t tick);

}  // namespace web
