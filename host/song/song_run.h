// A song on a fresh software PC: the program's song entry, its player,
// timer interrupt and GF1 output, watched from outside through the
// player's state. Hands out the card's audio for the song's own time span
// and each tick's channel values. No window, no codec: for the tools, the
// web page and the fuzzers alike. One run at a time per process (the
// program's statics are single).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace host {

// One channel after a tick, as the card gets it at the next tick.
struct SongChannel {
    uint8_t note = 0;          // last note given, 1..96 (97 key off), 0 none
    uint8_t instrument = 0;    // 1-based, 0 none
    uint8_t volume = 0;        // final volume 0..128
    uint8_t panning = 0;       // final panning 0..255
    int32_t pitch = 0;         // final pitch, in the module's frequency mode
    uint16_t frequency = 0;    // card frequency word
    uint16_t card_volume = 0;  // card log volume
    bool key_on = false;
    bool voice_on = false;     // a sample has been assigned
};

struct SongTick {
    uint64_t number = 0;       // player_tick calls from 1
    pc::Clock clock = 0;       // the PC's clock at the interrupt that ran it
    pc::Clock song_clock = 0;  // when it is heard: PIT clocks from the song's start
    uint32_t order = 0;
    uint32_t row = 0;
    uint32_t tick_in_row = 0;  // ticks since the row's decode, on through a pattern delay's repeats
    bool row_start = false;    // decoded a row
    uint8_t speed = 0;
    uint32_t tick_period = 0;  // PIT clocks of the tick that follows
    uint8_t global_volume = 0;
    uint32_t pass = 0;         // 0 on the first pass through the song
    std::vector<SongChannel> channels;  // channel_count entries
};

struct SongRunSettings {
    pc::Config config;                  // the PC (it must have a card to be heard)
    uint32_t passes = 1;                // the song this many times, through its restart
    std::optional<double> seconds;      // or this much song time (passes then ignored)
    double tail_seconds = 0;            // played on past the end (for a fade)
    double max_seconds = 3600;          // a song without an end stops here
    uint32_t start_order = 0;           // a subsong's first order (song_subsongs)
    // A subsong's pass also ends at a row that an earlier subsong plays.
    std::function<bool(uint32_t order, uint32_t row)> heard_before;
    // The card mixes on a thread of its own (pc_mix_audio_beside): for a
    // caller whose audio callback takes the sound as fast as it comes.
    bool mix_audio_beside = false;
};

struct SongRunCallbacks {
    // Card output inside the song's time span, interleaved stereo at
    // 617400 / active_voices frames per second.
    std::function<void(const int16_t* samples, size_t frames, uint32_t active_voices)> audio;
    // Every tick, in order, once the clock at which it is heard is known.
    std::function<void(const SongTick& tick)> tick;
    // Asked at every timer interrupt with the song time reached; false stops
    // (a user's stop, or pacing by blocking for a real-time device).
    std::function<bool(pc::Clock song_clock)> keep_going;
    // Once, with the fresh PC before the program starts: for views that
    // read its devices (never to change them).
    std::function<void(const pc::Pc& machine)> started;
};

struct SongRunResult {
    bool ok = false;
    std::string error;              // why not, in plain words
    uint64_t ticks = 0;             // ticks heard inside the span
    pc::Clock song_clocks = 0;      // the span's length in PIT clocks
    uint64_t pass_ticks = 0;        // ticks of the first pass (0: no end seen)
    uint32_t passes_done = 0;       // song ends met
    bool stopped = false;           // keep_going said no
    bool no_end = false;            // max_seconds reached without the song's end
    uint32_t channel_count = 0;
    uint32_t active_voices = 0;     // the card's voice count while the song played
};

// Plays module (an MXM image; copied, so the caller's bytes stay as they are).
SongRunResult song_run(const std::vector<uint8_t>& module, const SongRunSettings& settings,
                       const SongRunCallbacks& callbacks);

// PIT clocks per second, and song clocks to seconds.
constexpr double kSongPitHz = double(pc::kPitHzNumerator) / double(pc::kPitHzDenominator);
inline double song_seconds(pc::Clock clocks) { return double(clocks) / kSongPitHz; }
inline pc::Clock song_clocks_of(double seconds) { return pc::Clock(seconds * kSongPitHz + 0.5); }

}  // namespace host
