// A dropped song in slices: song_run's callbacks fill the slice, and the
// check before each wait suspends the run when the slice is full.
#include "web/web_song.h"

#include <algorithm>

#include "host/song/song_source.h"

namespace web {

namespace {

constexpr uint8_t kFullLevel = 128;

void on_audio(SongSession& s, const int16_t* samples, size_t frames, uint32_t voices) {
    s.slice.audio.insert(s.slice.audio.end(), samples, samples + 2 * frames);
    s.song_frames += frames;
    const pc::Clock end = pc::gus_frames_to_clocks(int64_t(s.song_frames) - 1, voices);
    s.slice.spans.push_back(AudioSpan{uint32_t(frames), voices, end});
}

void on_tick(SongSession& s, const host::SongTick& tick) {
    SongPoint p{tick.song_clock, tick.order, tick.row, {}};
    for (const host::SongChannel& c : tick.channels) {
        p.levels.push_back(c.voice_on ? std::min(c.volume, kFullLevel) : 0);
    }
    s.points.push_back(std::move(p));
}

bool keep_going(SongSession& s) {
    if (!s.abandon && s.slice.audio.size() / 2 >= s.goal_frames && s.suspend) s.suspend();
    return !s.abandon;
}

}  // namespace

bool song_session_load(SongSession& s, const std::string& name, std::vector<uint8_t> bytes, std::string& message) {
    host::SongSource source = host::song_from_bytes(name, std::move(bytes));
    if (!source.ok) {
        message = source.error;
        return false;
    }
    s.module = std::move(source.module);
    return true;
}

void song_session_run(SongSession& s) {
    s.abandon = false;
    s.finished = false;
    s.song_frames = 0;
    song_session_take_slice(s);
    host::SongRunSettings settings;
    host::SongRunCallbacks callbacks;
    callbacks.audio = [&s](const int16_t* samples, size_t frames, uint32_t voices) { on_audio(s, samples, frames, voices); };
    callbacks.tick = [&s](const host::SongTick& tick) { on_tick(s, tick); };
    callbacks.keep_going = [&s](pc::Clock) { return keep_going(s); };
    s.result = host::song_run(s.module, settings, callbacks);
    s.finished = true;
}

void song_session_take_slice(SongSession& s) {
    session_take_slice_parts(s.slice);
    s.points.clear();
}

}  // namespace web
