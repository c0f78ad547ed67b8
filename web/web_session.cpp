// The page's run in slices: replay to the seek clock, then sound and
// changed screens handed out whenever a slice is full.
#include "web/web_session.h"

#include <algorithm>
#include <cstring>

namespace web {

namespace {

// The frame sink goes back on this long before the seek clock, so that the
// screen standing at the seek clock is handed out too (a VGA frame is
// about 17025 clocks).
constexpr pc::Clock kScreenLeadClocks = 3 * 17025;

bool slice_full(const Session& s) { return s.slice.audio.size() / 2 >= s.goal_frames; }

void hand_out(Session& s) {
    s.slice.clock = pc::pc_clock(*s.pc);
    if (s.suspend) s.suspend();
    if (s.abandon) pc::pc_request_stop(*s.pc);
    s.slice_start_ms = s.host_ms ? s.host_ms() : 0;
}

void on_frame(Session& s, const pc::Frame& frame) {
    if (s.abandon) return;
    front::change_watcher_frame(s.pictures, frame);
    if (!front::screen_changed(s.change, frame)) return;
    const uint8_t* rgb = pc::frame_rgb(frame);
    // A new version can still look the same (a palette written unchanged).
    if (!s.last_rgb.empty() && std::memcmp(s.last_rgb.data(), rgb, pc::kScreenRgbBytes) == 0) return;
    s.last_rgb.assign(rgb, rgb + pc::kScreenRgbBytes);
    s.slice.screens.push_back(Screen{frame.clock, s.last_rgb});
}

void keep_audio(Session& s, const pc::AudioBlock& block, uint32_t skip) {
    const uint32_t kept = static_cast<uint32_t>(block.frames) - skip;
    if (kept == 0) return;
    const int16_t* from = block.samples + 2 * size_t(skip);
    s.slice.audio.insert(s.slice.audio.end(), from, from + 2 * size_t(kept));
    s.slice.spans.push_back(AudioSpan{kept, block.active_voices, block.end_clock});
}

void attach_frame_sink(Session& s) {
    pc::pc_attach_frame_sink(*s.pc, [&s](const pc::Frame& f) { on_frame(s, f); });
}

void on_audio_replaying(Session& s, const pc::AudioBlock& block) {
    const uint32_t skip = frames_before(block, s.seek_clock);
    if (skip < block.frames) {
        s.landed = true;
        s.first_frame = s.card_frames + skip;
        keep_audio(s, block, skip);
    } else if (s.host_ms && s.host_ms() - s.slice_start_ms >= s.replay_budget_ms) {
        hand_out(s);
    }
}

void on_audio(Session& s, const pc::AudioBlock& block) {
    if (s.abandon) return;
    if (!s.landed) {
        // Screens come back a little before the seek clock, so the one
        // standing there is in the first slice.
        if (!s.screens_on && block.end_clock + kScreenLeadClocks >= s.seek_clock) {
            s.screens_on = true;
            attach_frame_sink(s);
        }
        on_audio_replaying(s, block);
    } else {
        keep_audio(s, block, 0);
    }
    s.card_frames += block.frames;
    if (s.landed && slice_full(s)) hand_out(s);
}

}  // namespace

uint32_t frames_before(const pc::AudioBlock& block, pc::Clock clock) {
    if (block.frames == 0 || block.end_clock < clock) return static_cast<uint32_t>(block.frames);
    // Frames from the end still due at or after clock, the last included.
    const int64_t from_end = pc::gus_clocks_to_frames(block.end_clock - clock, block.active_voices);
    const int64_t kept = std::min<int64_t>(int64_t(block.frames), from_end + 1);
    return static_cast<uint32_t>(int64_t(block.frames) - kept);
}

void session_take_slice_parts(Slice& slice) {
    slice.audio.clear();
    slice.spans.clear();
    slice.screens.clear();
}

void session_take_slice(Session& s) { session_take_slice_parts(s.slice); }

void session_run(Session& s) {
    s.pc = pc::pc_create(s.config);
    s.landed = false;
    s.abandon = false;
    s.finished = false;
    s.card_frames = 0;
    s.first_frame = 0;
    s.screens_on = false;
    s.last_rgb.clear();
    s.change = front::ScreenChange{};
    s.pictures = front::ChangeWatcher{};
    s.pictures.keep_pictures = false;
    session_take_slice(s);
    s.slice_start_ms = s.host_ms ? s.host_ms() : 0;
    if (s.seek_clock <= kScreenLeadClocks) {
        s.screens_on = true;
        attach_frame_sink(s);
    }
    pc::pc_attach_audio_sink(*s.pc, [&s](const pc::AudioBlock& b) { on_audio(s, b); });
    if (s.prepare) s.prepare(*s.pc);
    s.result = pc::pc_run(*s.pc, s.entry);
    s.finished = true;
    s.slice.clock = s.result.clock;
}

}  // namespace web
