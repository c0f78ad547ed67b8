// The page's run of a dropped song: the program's song entry on a fresh
// PC (host::song_run), its sound and its rows handed out in slices as the
// show's are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/song/song_run.h"
#include "web/web_session.h"

namespace web {

// Where the song is at one tick, and each channel's final volume.
struct SongPoint {
    pc::Clock song_clock = 0;        // when it is heard, from the song's start
    uint32_t order = 0;
    uint32_t row = 0;
    std::vector<uint8_t> levels;     // 0..128 per channel, 0 where no voice sounds
};

struct SongSession {
    std::vector<uint8_t> module;     // the MXM image
    size_t goal_frames = 4096;       // hand out a slice once it holds this many frames
    std::function<void()> suspend;   // hands the slice to the page; returns when it wants more

    bool abandon = false;
    bool finished = false;
    host::SongRunResult result;
    Slice slice;                     // sound (spans in song clocks), no screens
    std::vector<SongPoint> points;   // ticks of the slice
    uint64_t song_frames = 0;        // frames handed out so far
};

// Loads a dropped file: true with s.module set, or false with the message
// the command-line tools give for it.
bool song_session_load(SongSession& s, const std::string& name, std::vector<uint8_t> bytes, std::string& message);

void song_session_run(SongSession& s);
void song_session_take_slice(SongSession& s);

}  // namespace web
