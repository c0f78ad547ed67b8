// A song in slices: song_run's callbacks fill the slice, and the check
// before each wait suspends the run when the slice is full (or, while a
// seek replays, when its time budget is spent).
#include "web/web_song.h"

#include <algorithm>

#include "host/song/song_source.h"

namespace web {

namespace {

// Ticks whose voices stay at hand: seconds of sound at the fastest tempo,
// more than the page ever holds queued.
constexpr size_t kRecentTicks = 512;

// The first frame of the song due at or after a clock.
uint64_t first_frame_at(pc::Clock clock, uint32_t voices) {
    const int64_t step = int64_t(voices) * pc::kGusClocksPerFramePerVoice;
    return uint64_t((clock * pc::kGusFrameDivisor + step - 1) / step);
}

void on_audio(SongSession& s, const int16_t* samples, size_t frames, uint32_t voices) {
    const uint64_t begin = s.song_frames;
    s.song_frames += frames;
    const uint64_t from = std::max(begin, first_frame_at(s.seek_clock, voices));
    if (from >= s.song_frames) return;
    if (!s.landed) {
        s.landed = true;
        s.first_frame = from;
    }
    s.slice.audio.insert(s.slice.audio.end(), samples + 2 * (from - begin), samples + 2 * frames);
    const pc::Clock end = pc::gus_frames_to_clocks(int64_t(s.song_frames) - 1, voices);
    s.slice.spans.push_back(AudioSpan{uint32_t(s.song_frames - from), voices, end});
}

void keep_voices(SongSession& s, uint64_t tick) {
    s.recent.push_back(TickVoices{tick, song_view_voices(s.view, *s.machine)});
    while (s.recent.size() > kRecentTicks) s.recent.pop_front();
}

void on_tick(SongSession& s, const host::SongTick& tick) {
    SongPoint p{tick.number, tick.song_clock, tick.order, tick.row, tick.channels};
    if (tick.song_clock < s.seek_clock) {
        // Replaying: only the tick standing at the seek clock is wanted.
        s.lead = std::move(p);
        s.lead_valid = true;
        return;
    }
    if (s.lead_valid) {
        // Its voices are read now, a tick late: close enough for a view.
        s.lead_valid = false;
        s.lead.song_clock = s.seek_clock;
        keep_voices(s, s.lead.tick);
        s.points.push_back(std::move(s.lead));
    }
    keep_voices(s, tick.number);
    s.points.push_back(std::move(p));
}

void hand_out(SongSession& s) {
    if (s.suspend) s.suspend();
    s.slice_start_ms = s.host_ms ? s.host_ms() : 0;
}

bool keep_going(SongSession& s) {
    if (s.abandon) return false;
    if (s.landed) {
        if (s.slice.audio.size() / 2 >= s.goal_frames) hand_out(s);
    } else if (s.host_ms && s.host_ms() - s.slice_start_ms >= s.replay_budget_ms) {
        hand_out(s);
    }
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
    s.view = song_view_of(s.module, source);
    return true;
}

void song_session_run(SongSession& s) {
    s.abandon = false;
    s.finished = false;
    s.landed = false;
    s.first_frame = 0;
    s.song_frames = 0;
    s.lead_valid = false;
    s.recent.clear();
    song_session_take_slice(s);
    s.slice_start_ms = s.host_ms ? s.host_ms() : 0;
    host::SongRunSettings settings;
    host::SongRunCallbacks callbacks;
    const bool measuring = s.seek_clock >= kMeasureOnly;
    if (!measuring) {
        callbacks.audio = [&s](const int16_t* samples, size_t frames, uint32_t voices) { on_audio(s, samples, frames, voices); };
        callbacks.tick = [&s](const host::SongTick& tick) { on_tick(s, tick); };
    }
    callbacks.keep_going = [&s](pc::Clock) { return keep_going(s); };
    callbacks.started = [&s](const pc::Pc& machine) { s.machine = &machine; };
    s.result = host::song_run(s.module, settings, callbacks);
    s.machine = nullptr;
    s.finished = true;
}

void song_session_take_slice(SongSession& s) {
    session_take_slice_parts(s.slice);
    s.points.clear();
}

const TickVoices* song_session_voices(const SongSession& s, uint64_t tick) {
    if (s.recent.empty() || tick < s.recent.front().tick || tick > s.recent.back().tick) return nullptr;
    auto at = std::lower_bound(s.recent.begin(), s.recent.end(), tick,
                               [](const TickVoices& v, uint64_t t) { return v.tick < t; });
    return at != s.recent.end() && at->tick == tick ? &*at : nullptr;
}

}  // namespace web
