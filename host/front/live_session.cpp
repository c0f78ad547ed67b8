// Real-time pacing of the PC against the audio device or the host clock.
#include "host/front/live_session.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/common/png.h"
#include "host/front/audio_resampler.h"
#include "host/front/av_timing.h"
#include "host/front/screen_change.h"
#include "host/front/sdl_audio.h"
#include "host/front/sdl_window.h"
#include "host/front/timeline.h"

namespace front {

namespace {
using HostClock = std::chrono::steady_clock;
// Sound queued ahead of the speaker: enough to ride out host hiccups, little
// enough that a picture never leads its sound noticeably.
constexpr double kQueueAheadSeconds = 0.05;
// The window's title: the show's own name.
constexpr const char* kShowTitle = "One Day on the Island";
// While paused, a signal or a key is looked for this often.
constexpr double kPausedWaitSeconds = 0.015;
// Sound silent this long (virtual) means the card is not feeding us: fall
// back to the host's clock.
constexpr double kAudioStallSeconds = 0.2;
// Further behind real time than this, stop trying to catch up.
constexpr double kMaxLagSeconds = 0.25;
// The longest sleep between looks at the window's events and the clock.
constexpr int kMaxWaitMs = 100;
// Devices take sound a period (some 10 to 25 ms) at a time: a shorter
// sleep would mostly wake to find the queue as it was. Under the queue's
// lead, so the device never runs dry.
constexpr double kMinAudioWaitSeconds = 0.020;
// Left and Right move this far.
constexpr double kSeekStepSeconds = 5;
// While replaying to a seek, the window's events are looked at every so many frames.
constexpr uint32_t kReplayPollFrames = 32;
constexpr pc::Clock kNoSeek = -1;
}  // namespace

struct LiveSession {
    LiveOptions options;
    WindowPtr window;
    AudioDevicePtr audio;
    std::string audio_error;
    AudioResamplerPtr resampler;
    std::vector<int16_t> converted;
    pc::Pc* pc = nullptr;
    bool quit = false;
    ScreenChange shown;        // what the window shows
    ChangeWatcher watcher;     // for the screenshot
    bool shot_taken = false;
    std::string error;
    size_t largest_block_frames = 0;
    pc::Clock last_audio_clock = -1;
    // Host pacing: the host time at which anchor_clock is due.
    bool host_paced = true;
    pc::Clock anchor_clock = 0;
    HostClock::time_point anchor_host{};
    // Seeking: where the user asked to go, and the run replaying to it.
    pc::Clock shown_clock = 0;         // the frame last handed to the window
    pc::Clock seek_to = kNoSeek;       // asked for; the run stops for it
    pc::Clock replay_to = kNoSeek;     // this run shows nothing before it
    uint64_t card_frames = 0;          // card frames of this run so far
    uint64_t drop_card_frames = 0;     // of them, those before replay_to
    uint64_t out_frames = 0;           // converted frames of this run so far
    uint32_t replay_frames = 0;
};

void LiveSessionDeleter::operator()(LiveSession* s) const { delete s; }

LiveSessionPtr live_session_open(const LiveOptions& options, std::string& error) {
    LiveSessionPtr s(new LiveSession);
    s->options = options;
    s->window = window_open(kShowTitle, options.window_width, options.window_height, error);
    if (!s->window) return nullptr;
    if (options.want_audio) {
        s->audio = audio_open(kAudioRateHz, s->audio_error);
        if (s->audio) s->resampler = resampler_create(audio_rate_hz(*s->audio));
    }
    window_present(*s->window, nullptr);
    return s;
}

bool live_session_silent(const LiveSession& s) { return !s.audio; }
const std::string& live_session_audio_error(const LiveSession& s) { return s.audio_error; }
bool live_session_quit(const LiveSession& s) { return s.quit; }
bool live_session_seek_pending(const LiveSession& s) { return s.seek_to != kNoSeek && !s.quit; }
const std::string& live_session_error(const LiveSession& s) { return s.error; }

namespace {

// Left and Right: the run stops, and the next one replays to the new clock
// (from where the window is, or from a seek still on its way).
void take_seeks(LiveSession& s) {
    const int steps = window_take_seek_steps(*s.window);
    if (steps == 0 || s.quit) return;
    const pc::Clock from = s.seek_to != kNoSeek ? s.seek_to : s.replay_to != kNoSeek ? s.replay_to : s.shown_clock;
    const double seconds = clock_to_seconds(from) + steps * kSeekStepSeconds;
    s.seek_to = seconds <= 0 ? 0 : static_cast<pc::Clock>(seconds * pc::kPitHzNumerator / pc::kPitHzDenominator);
    pc_request_stop(*s.pc);
}

void after_events(LiveSession& s, bool quit) {
    if (!s.quit && quit) {
        s.quit = true;
        pc_request_stop(*s.pc);
    }
    take_seeks(s);
}

void poll(LiveSession& s) { after_events(s, !s.quit && window_poll(*s.window)); }

// Sleeps up to ms (less when an event comes), handling the window's events.
void wait(LiveSession& s, double seconds) {
    const int ms = std::clamp(static_cast<int>(seconds * 1000), 1, kMaxWaitMs);
    after_events(s, !s.quit && window_wait(*s.window, ms));
}

// Both pacers return whether they slept: a sleep handles the window's
// events, so only a frame that did not sleep polls them.
bool pace_by_host(LiveSession& s, pc::Clock clock) {
    const auto now = HostClock::now();
    if (!s.host_paced) {
        s.host_paced = true;
        s.anchor_clock = clock;
        s.anchor_host = now;
    }
    const auto due = s.anchor_host + std::chrono::duration_cast<HostClock::duration>(
                                         std::chrono::duration<double>(clock_to_seconds(clock - s.anchor_clock)));
    if (now - due > std::chrono::duration<double>(kMaxLagSeconds)) {
        s.anchor_clock = clock;
        s.anchor_host = now;
        return false;
    }
    bool slept = false;
    for (auto at = HostClock::now(); !s.quit && at < due; at = HostClock::now()) {
        wait(s, std::chrono::duration<double>(due - at).count());
        slept = true;
    }
    return slept;
}

bool pace_by_audio(LiveSession& s) {
    s.host_paced = false;
    bool slept = false;
    const size_t target = std::max(static_cast<size_t>(kQueueAheadSeconds * audio_rate_hz(*s.audio)),
                                   2 * s.largest_block_frames);
    // Asleep until the device has played down to the target.
    for (size_t queued = audio_queued_frames(*s.audio); !s.quit && queued > target;
         queued = audio_queued_frames(*s.audio)) {
        wait(s, std::max(kMinAudioWaitSeconds, static_cast<double>(queued - target) / audio_rate_hz(*s.audio)));
        slept = true;
    }
    return slept;
}

// Space holds the PC and the sound where they are; pacing starts afresh after.
// The window says so meanwhile; a seek while paused lands paused.
void hold_while_paused(LiveSession& s) {
    if (!window_paused(*s.window)) return;
    if (s.audio) audio_pause(*s.audio, true);
    window_show_paused(*s.window, true);
    while (!s.quit && window_paused(*s.window) && !pc::pc_stop_requested(*s.pc)) {
        wait(s, kPausedWaitSeconds);
        if (window_needs_redraw(*s.window)) window_redraw(*s.window);
    }
    if (window_paused(*s.window)) return;  // stopped for a seek or the end: still paused
    window_show_paused(*s.window, false);
    if (s.audio) audio_pause(*s.audio, false);
    s.host_paced = false;
}

bool shot_due(LiveSession& s, const pc::Frame& frame) {
    if (s.options.shot_path.empty() || s.shot_taken) return false;
    change_watcher_frame(s.watcher, frame);
    return !s.watcher.change_clocks.empty() &&
           clock_to_seconds(frame.clock - s.watcher.last_change_clock) >= s.options.shot_settle_seconds;
}

void present_with_shot(LiveSession& s, const uint8_t* rgb) {
    std::vector<uint8_t> shot;
    int width = 0, height = 0;
    s.shot_taken = true;
    if (!window_present_and_read(*s.window, rgb, shot, width, height)) {
        s.error = s.options.shot_path + ": cannot read the window back";
        return;
    }
    std::string why;
    if (!host::png_write_rgb(s.options.shot_path, shot.data(), width, height, why)) {
        s.error = s.options.shot_path + ": " + why;
    }
}

// The window is drawn only when the screen changed or the window lost its
// picture; the renderer is most of the cost of a frame.
void on_frame(LiveSession& s, const pc::Frame& frame) {
    if (s.replay_to != kNoSeek) {
        // Replaying to a seek: nothing shown, no pacing, the window kept alive.
        if (frame.clock < s.replay_to) {
            if (++s.replay_frames % kReplayPollFrames == 0) poll(s);
            return;
        }
        s.replay_to = kNoSeek;
    }
    s.shown_clock = frame.clock;
    const bool changed = screen_changed(s.shown, frame);
    if (shot_due(s, frame)) {
        present_with_shot(s, frame.text_mode ? nullptr : pc::frame_rgb(frame));
    } else if (changed || window_needs_redraw(*s.window)) {
        window_present(*s.window, frame.text_mode ? nullptr : pc::frame_rgb(frame));
    }
    const bool audio_flowing = s.audio && s.options.card_present && s.last_audio_clock >= 0 &&
                               clock_to_seconds(frame.clock - s.last_audio_clock) < kAudioStallSeconds;
    const bool slept = audio_flowing ? pace_by_audio(s) : pace_by_host(s, frame.clock);
    if (!slept) poll(s);
    hold_while_paused(s);
}

// The block's frames due before clock (the card's frames are evenly spaced
// and the last is due at end_clock).
uint64_t frames_due_before(const pc::AudioBlock& block, pc::Clock clock) {
    if (block.end_clock < clock) return block.frames;
    const int64_t from_end = pc::gus_clocks_to_frames(block.end_clock - clock, block.active_voices);
    return block.frames - uint64_t(std::min<int64_t>(int64_t(block.frames), from_end + 1));
}

// Every block goes through the converter, so that its state is the one a
// run that played to here has; what comes out before the sought clock is
// dropped.
void on_audio(LiveSession& s, const pc::AudioBlock& block) {
    if (!s.audio || block.frames == 0) return;
    if (s.replay_to != kNoSeek) s.drop_card_frames = s.card_frames + frames_due_before(block, s.replay_to);
    s.card_frames += block.frames;
    s.converted.clear();
    if (!resampler_push(*s.resampler, block.samples, block.frames, block.active_voices, s.converted)) return;
    const size_t frames = s.converted.size() / kAudioChannels;
    const uint64_t card_rate = uint64_t(kGusMixHz) / block.active_voices;
    const uint64_t drop_out = s.drop_card_frames * uint64_t(audio_rate_hz(*s.audio)) / card_rate;
    const size_t skip = s.out_frames >= drop_out ? 0 : size_t(std::min<uint64_t>(frames, drop_out - s.out_frames));
    s.out_frames += frames;
    if (skip == frames) return;
    s.last_audio_clock = block.end_clock;
    s.largest_block_frames = std::max(s.largest_block_frames, frames);
    audio_queue(*s.audio, s.converted.data() + skip * kAudioChannels, frames - skip);
}

}  // namespace

void live_session_attach(LiveSession& s, pc::Pc& pc) {
    s.pc = &pc;
    if (s.seek_to != kNoSeek) {
        // A fresh run from power-on, replayed to the sought clock.
        s.replay_to = s.seek_to;
        s.seek_to = kNoSeek;
        s.replay_frames = 0;
        s.shown = ScreenChange{};
        s.host_paced = false;
        s.last_audio_clock = -1;
        s.card_frames = s.drop_card_frames = s.out_frames = 0;
        if (s.audio) {
            audio_clear(*s.audio);
            s.resampler = resampler_create(audio_rate_hz(*s.audio));
        }
    }
    pc::pc_attach_frame_sink(pc, [&s](const pc::Frame& f) { on_frame(s, f); });
    pc::pc_attach_audio_sink(pc, [&s](const pc::AudioBlock& b) { on_audio(s, b); });
}

void live_session_drain(LiveSession& s) {
    if (!s.audio) return;
    const auto give_up = HostClock::now() + std::chrono::seconds(1);
    for (size_t queued = audio_queued_frames(*s.audio); !s.quit && queued > 0 && HostClock::now() < give_up;
         queued = audio_queued_frames(*s.audio)) {
        const int ms = std::clamp(static_cast<int>(1000 * queued / audio_rate_hz(*s.audio)), 1, kMaxWaitMs);
        if (window_wait(*s.window, ms)) s.quit = true;
    }
}

}  // namespace front
