// Mode selection and the headless outputs of a run.
#include "host/front/front_run.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "host/common/png.h"
#include "host/common/signals.h"
#include "host/front/audio_resampler.h"
#include "host/front/av_timing.h"
#include "host/front/media_module.h"
#include "host/front/record_session.h"
#include "host/front/timeline.h"

namespace front {

namespace {

// A run that a signal can stop.
pc::RunResult run_watched(pc::Pc& machine, void (*entry)(), std::optional<pc::Clock> limit) {
    host::signals_watch(&machine);
    pc::RunResult run = pc::pc_run(machine, entry, limit);
    host::signals_watch(nullptr);
    return run;
}

constexpr int kTimelineWidth = 1600;

// Gathers the timeline picture's two halves during a run: sound goes through resampler into the
// envelope held by in, picture changes collect in watcher, and write_timeline joins them once the
// run is over.
struct TimelineCollector {
    ChangeWatcher watcher;
    AudioResamplerPtr resampler = resampler_create(kAudioRateHz);
    std::vector<int16_t> resampled;  // one block's, on its way into the envelope
    TimelineInput in;
};

// The division by 2 turns interleaved stereo values into frames: 882 values in resampled are 441
// frames for the envelope.
void timeline_audio(TimelineCollector& t, const pc::AudioBlock& b) {
    t.resampled.clear();
    resampler_push(*t.resampler, b.samples, b.frames, b.active_voices, t.resampled);
    wave_envelope_push(t.in.wave, t.resampled.data(), t.resampled.size() / 2);
}

// Flushes the resampler first, since its filter may still hold the last frames and the waveform
// would otherwise end short. Call it once, after the last audio block has arrived.
bool write_timeline(TimelineCollector& t, pc::Clock end_clock, const std::string& path, std::string& error) {
    t.resampled.clear();
    resampler_flush(*t.resampler, t.resampled);
    wave_envelope_push(t.in.wave, t.resampled.data(), t.resampled.size() / 2);
    TimelineInput& in = t.in;
    in.audio_rate_hz = kAudioRateHz;
    in.duration_s = clock_to_seconds(end_clock);
    for (pc::Clock c : t.watcher.change_clocks) in.change_seconds.push_back(clock_to_seconds(c));
    // Borrowed, not copied: the watcher has to outlive the render below.
    in.pictures = &t.watcher.pictures;
    const RgbImage img = timeline_render(in, kTimelineWidth);
    return host::png_write_rgb(path, img.rgb.data(), img.width, img.height, error);
}

// Opens the outputs before the PC starts, so a recording that cannot be opened costs no run, and
// commits them only after the run has ended without a signal or a failure of the caller's.
FrontResult run_headless(pc::Pc& machine, bool card_present, void (*entry)(), const FrontOptions& o,
                         std::optional<pc::Clock> limit) {
    FrontResult result;
    RecordSessionPtr session;
    if (!o.record_path.empty() || !o.frames_dir.empty()) {
        RecordOptions ro{o.record_path, o.frames_dir, o.width, o.height, card_present, true};
        ro.record_kind = record_kind_named(o.record_format);
        ro.tags = o.tags;
        ro.gain_db = o.gain_db;
        session = record_session_open(ro, result.error);
        if (!session) return result;
        if (o.measure_end && isatty(STDERR_FILENO)) record_session_set_end(*session, o.measure_end());
    }
    std::optional<TimelineCollector> timeline;
    if (!o.timeline_path.empty()) timeline.emplace();

    // A plain headless run attaches no sinks: frames and sound are then
    // never built, which is most of the work of a run.
    if (session || timeline) {
        // Both sinks capture session and timeline by reference, so these must stay alive until the
        // card's sound has been waited for below.
        pc::pc_attach_frame_sink(machine, [&](const pc::Frame& f) {
            if (session) record_session_frame(*session, f);
            if (timeline) change_watcher_frame(timeline->watcher, f);
            // Ends the run early once the recording is lost, rather than playing on for nothing.
            // The test is made per frame, so a failure while writing sound is noticed at the next
            // frame.
            if (session && record_session_failed(*session)) pc::pc_request_stop(machine);
        });
        pc::pc_attach_audio_sink(machine, [&](const pc::AudioBlock& b) {
            if (session) record_session_audio(*session, b);
            if (timeline) timeline_audio(*timeline, b);
        });
        // Sound alone goes to its file as fast as it comes: the card mixes beside the PC.
        if (session && !timeline && record_session_sound_only(*session)) pc::pc_mix_audio_beside(machine);
    }
    result.run = run_watched(machine, entry, limit);
    pc::pc_wait_for_audio(machine);  // before the session is finished or dropped
    result.signal = host::signals_caught();
    if (result.signal) return result;   // the session's destructor removes the half file
    if (o.caller_failed && o.caller_failed()) return result;  // the caller says why
    // Finishing commits the recording, which is why the signal and caller_failed are tested before
    // it. A failure here also skips the timeline.
    if (session && !record_session_finish(*session, result.run.clock, result.error)) return result;
    // The PNG writer's message names the path already.
    if (timeline) write_timeline(*timeline, result.run.clock, o.timeline_path, result.error);
    return result;
}

// The live window's screenshot, once the first picture has stood still a moment.
constexpr double kShotSettleSeconds = 0.3;

}  // namespace

// Any file output makes the run headless even when the headless flag is unset. A window_shot_path
// does not, because the shot is read back from the window.
bool front_wants_window(const FrontOptions& o) {
    return !o.headless && o.record_path.empty() && o.frames_dir.empty() && o.timeline_path.empty();
}

// Takes one of three routes: headless as asked, headless because no window could be opened, or
// live. The live route may run several PCs in turn, one more for each stop caused by a seek, and
// the result describes the last of them.
FrontResult front_run(pc::Pc& machine, bool card_present, void (*entry)(), const FrontOptions& options,
                      std::optional<pc::Clock> limit) {
    if (!front_wants_window(options)) return run_headless(machine, card_present, entry, options, limit);
    LiveOptions lo;
    lo.window_width = options.width;
    lo.window_height = options.height;
    lo.card_present = card_present;
    lo.want_audio = card_present;
    lo.shot_path = options.window_shot_path;
    lo.shot_settle_seconds = kShotSettleSeconds;
    std::string why;
    const MediaModule* media = media_module(why);
    // A media module that does not load is an error, whereas a failed live_open further down falls
    // back to a headless run.
    if (!media) {
        FrontResult failed;
        failed.error = "cannot load the window: " + why;
        return failed;
    }
    const auto close = [media](LiveSession* s) { media->live_close(s); };
    std::unique_ptr<LiveSession, decltype(close)> live(media->live_open(lo, why), close);
    if (!live) {
        FrontOptions fallback = options;
        fallback.headless = true;
        // A screenshot cannot be had without a window, so this request fails instead of falling
        // back.
        if (!options.window_shot_path.empty()) {
            FrontResult result;
            result.error = options.window_shot_path + ": no window to take it from (" + why + ")";
            return result;
        }
        if (options.record_without_display) {
            std::fprintf(stderr, "slideshow: no display (%s); recording the show to %s\n", why.c_str(),
                         kNoDisplayRecording);
            // Replaces no path of the caller's: front_wants_window has already established that
            // record_path is empty.
            fallback.record_path = kNoDisplayRecording;
        } else {
            std::fprintf(stderr, "slideshow: no display (%s); running headless\n", why.c_str());
        }
        return run_headless(machine, card_present, entry, fallback, limit);
    }
    // A session is also silent when there is no card and sound was never asked for; testing
    // card_present keeps the notice out of that case.
    if (media->live_silent(*live) && lo.card_present) {
        std::fprintf(stderr, "slideshow: no audio device (%s); showing the pictures without sound\n",
                     media->live_audio_error(*live).c_str());
    }
    FrontResult result;
    media->live_attach(*live, machine);
    result.run = run_watched(machine, entry, limit);
    result.signal = host::signals_caught();
    // Each seek stops the run; a fresh PC replays from power-on to the clock sought.
    while (!result.signal && options.fresh_pc && media->live_seek_pending(*live)) {
        // The assignment destroys the PC of the previous seek, to which the session still points,
        // so the new one must be attached before the session is used again. Attaching also turns
        // the pending seek into the replay target, which lets the loop end unless the user seeks
        // again.
        result.replayed = options.fresh_pc();
        media->live_attach(*live, *result.replayed);
        result.run = run_watched(*result.replayed, entry, limit);
        result.signal = host::signals_caught();
    }
    // After a natural end the sound still queued is played out, for about a second at most; after
    // a quit or a signal it is not waited for.
    if (!result.signal && !media->live_quit(*live)) media->live_drain(*live);
    result.error = media->live_error(*live);
    return result;
}

}  // namespace front
