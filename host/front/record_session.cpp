// Wiring of the recorder, resampler, frame files and progress to the PC.
#include "host/front/record_session.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/common/output_file.h"
#include "host/common/png.h"
#include "host/front/audio_resampler.h"
#include "host/front/av_timing.h"
#include "host/front/progress.h"
#include "host/front/record_output.h"
#include "host/front/screen_change.h"
#include "machine/host_cpu.h"

namespace front {

namespace {
// An unchanged screen is written again this often, so that seeking finds
// a frame near any time: one second of retraces.
constexpr int64_t kRepeatRetraces = (kRetracePeriodDen + kRetracePeriodNum - 1) / kRetracePeriodNum;
}

struct RecordSession {
    RecordOptions options;
    RecordOutputPtr recorder;
    bool has_video = false;
    AudioResamplerPtr resampler;
    std::vector<int16_t> converted;
    ScreenChange video_change;          // against the last video frame
    ScreenChange file_change;           // against the last PNG
    Progress progress;
    std::string error;
    // The frames' side on a line of its own: sound recorded alone comes on
    // the mixing thread, which reads the fields around it at every block.
    alignas(pc::kHostCacheLine) std::atomic<bool> has_failed = false;  // error is set: read by the other sink's thread
    pc::Clock last_clock = 0;
    alignas(pc::kHostCacheLine) double gain = 1;  // 1: the card's samples as they are
    std::vector<int16_t> gained;
    host::OutputPath frames;            // the temporary folder the PNGs go into
};

void RecordSessionDeleter::operator()(RecordSession* s) const {
    host::output_abandon(s->frames);  // nothing when committed
    delete s;
}

std::string frame_file_name(pc::Clock clock) {
    const int64_t us = clock_to_microseconds(clock);
    char name[64];
    std::snprintf(name, sizeof name, "%06" PRId64 ".%06" PRId64 ".png", us / 1000000, us % 1000000);
    return name;
}

RecordSessionPtr record_session_open(const RecordOptions& options, std::string& error) {
    RecordSessionPtr s(new RecordSession);
    s->options = options;
    if (!options.record_path.empty()) {
        RecorderSettings settings{options.record_path, options.video_width, options.video_height, kAudioRateHz};
        settings.tags = options.tags;
        settings.kind = options.record_kind;
        s->recorder = record_output_open(settings, error);
        if (!s->recorder) return nullptr;
        s->has_video = record_kind_has_video(*record_settings_kind(settings));
        s->gain = std::pow(10.0, options.gain_db / 20.0);
        s->resampler = resampler_create(kAudioRateHz);
    }
    // The PNGs go into a folder beside the target, renamed into place at
    // the end: a failed or interrupted run leaves none of them.
    if (!options.frames_dir.empty() && !host::output_folder_begin(options.frames_dir, s->frames, error)) return nullptr;
    const std::string& target = options.record_path.empty() ? options.frames_dir : options.record_path;
    s->progress = progress_start(options.show_progress ? stderr : nullptr, "recording " + target);
    return s;
}

void record_session_set_end(RecordSession& s, pc::Clock end_clock) { s.progress.total = end_clock; }

namespace {

bool failed(RecordSession& s, const std::string& what) {
    if (s.error.empty()) s.error = what;
    s.has_failed = true;
    return false;
}

// Silence up to the audio frame due at clock, where no card makes any.
void pad_silence_to(RecordSession& s, pc::Clock clock) {
    const int64_t due = clock_to_audio_frames(clock, kAudioRateHz);
    int64_t missing = due - record_output_audio_frames(*s.recorder);
    static const std::vector<int16_t> zeros(4096 * kAudioChannels, 0);
    while (missing > 0 && s.error.empty()) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(missing, 4096));
        if (!record_output_write_audio(*s.recorder, zeros.data(), n)) failed(s, record_output_error(*s.recorder));
        missing -= static_cast<int64_t>(n);
    }
}

void write_frame_file(RecordSession& s, const pc::Frame& frame) {
    if (!screen_changed(s.file_change, frame)) return;
    const uint8_t* rgb = screen_rgb(frame);
    const std::string name = frame_file_name(frame.clock);
    std::string why;
    if (!host::png_write_rgb((std::filesystem::path(s.frames.write_path) / name).string(), rgb, kScreenWidth,
                             kScreenHeight, why)) {
        // Named as the user will look for it, not by the temporary folder.
        const std::string written = (std::filesystem::path(s.frames.write_path) / name).string();
        if (why.rfind(written, 0) == 0) why.erase(0, written.size());
        failed(s, (std::filesystem::path(s.options.frames_dir) / name).string() + why);
    }
}

// Only a changed screen is scaled and encoded; an unchanged one is
// repeated once a second.
void write_video(RecordSession& s, const pc::Frame& frame) {
    const int64_t retrace = clock_to_retrace(frame.clock);
    bool ok = true;
    if (screen_changed(s.video_change, frame)) {
        ok = record_output_write_video(*s.recorder, screen_rgb(frame), retrace, true);
    } else if (retrace - record_output_last_video_retrace(*s.recorder) >= kRepeatRetraces) {
        ok = record_output_repeat_video(*s.recorder, retrace);
    }
    if (!ok) failed(s, record_output_error(*s.recorder));
}

// The recording's sound, at its gain (rounded, saturated).
void write_sound(RecordSession& s, const int16_t* samples, size_t frames) {
    if (s.gain != 1) {
        s.gained.resize(frames * kAudioChannels);
        for (size_t i = 0; i < s.gained.size(); ++i) {
            s.gained[i] = static_cast<int16_t>(std::clamp(std::lround(samples[i] * s.gain), -32768l, 32767l));
        }
        samples = s.gained.data();
    }
    if (!record_output_write_audio(*s.recorder, samples, frames)) failed(s, record_output_error(*s.recorder));
}

void write_converted(RecordSession& s) {
    if (!s.converted.empty()) write_sound(s, s.converted.data(), s.converted.size() / kAudioChannels);
    s.converted.clear();
}

}  // namespace

void record_session_frame(RecordSession& s, const pc::Frame& frame) {
    if (s.has_failed) return;
    s.last_clock = frame.clock;
    if (s.recorder) {
        if (!s.options.card_present) pad_silence_to(s, frame.clock);
        // Sound alone never looks at the screen.
        if (s.has_video) write_video(s, frame);
    }
    if (!s.options.frames_dir.empty()) write_frame_file(s, frame);
    progress_update(s.progress, frame.clock);
}

void record_session_audio(RecordSession& s, const pc::AudioBlock& block) {
    if (!s.error.empty() || !s.recorder || block.frames == 0) return;
    if (resampler_passes(*s.resampler, block.active_voices)) {
        write_sound(s, block.samples, block.frames);
        return;
    }
    if (!resampler_push(*s.resampler, block.samples, block.frames, block.active_voices, s.converted)) {
        failed(s, "cannot convert the card's rate");
        return;
    }
    write_converted(s);
}

bool record_session_failed(const RecordSession& s) { return s.has_failed; }

bool record_session_sound_only(const RecordSession& s) {
    return s.recorder && !s.has_video && s.options.card_present && s.options.frames_dir.empty();
}

bool record_session_finish(RecordSession& s, pc::Clock end_clock, std::string& error) {
    end_clock = std::max(end_clock, s.last_clock);
    if (s.recorder && s.error.empty()) {
        resampler_flush(*s.resampler, s.converted);
        write_converted(s);
        pad_silence_to(s, end_clock);
        // The last picture lasts to the end of the sound.
        if (s.error.empty() && !record_output_repeat_video(*s.recorder, clock_to_retrace(end_clock))) {
            failed(s, record_output_error(*s.recorder));
        }
        if (s.error.empty() && !record_output_finish(*s.recorder)) failed(s, record_output_error(*s.recorder));
    }
    std::string why;
    if (s.error.empty() && !s.options.frames_dir.empty() && !host::output_commit(s.frames, why)) failed(s, why);
    progress_finish(s.progress, end_clock);
    error = s.error;
    return s.error.empty();
}

}  // namespace front
