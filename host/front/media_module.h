// The media module's entry points (SDL window and sound, FFmpeg video and
// rate conversion) as a table, so the core executable links neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/front/live_session.h"
#include "host/front/recorder.h"
#include "host/front/sdl_audio.h"

namespace front {

struct RateConverter;

struct MediaModule {
    // recorder.h, every kind through FFmpeg.
    Recorder* (*recorder_open)(const RecorderSettings& settings, std::string& error);
    void (*recorder_close)(Recorder* recorder);  // unfinished: leaves no file
    bool (*recorder_write_video)(Recorder& recorder, const uint8_t* rgb, int64_t retrace_index, bool keyframe);
    bool (*recorder_repeat_video)(Recorder& recorder, int64_t retrace_index);
    int64_t (*recorder_last_video_retrace)(const Recorder& recorder);
    bool (*recorder_write_audio)(Recorder& recorder, const int16_t* samples, size_t frames);
    int64_t (*recorder_audio_frames)(const Recorder& recorder);
    bool (*recorder_finish)(Recorder& recorder);
    const std::string& (*recorder_error)(const Recorder& recorder);
    const std::string& (*recorder_temp_path)(const Recorder& recorder);

    // Rate conversion of interleaved stereo int16 by libswresample: in_rate
    // to out_rate, given as an exact ratio.
    RateConverter* (*converter_open)(int64_t in_rate, int64_t out_rate);
    void (*converter_close)(RateConverter* converter);
    // Appends the converted frames; samples null drains what it holds.
    void (*converter_push)(RateConverter& converter, const int16_t* samples, int frames, std::vector<int16_t>& out);

    // live_session.h.
    LiveSession* (*live_open)(const LiveOptions& options, std::string& error);
    void (*live_close)(LiveSession* session);
    bool (*live_silent)(const LiveSession& session);
    const std::string& (*live_audio_error)(const LiveSession& session);
    void (*live_attach)(LiveSession& session, pc::Pc& pc);
    bool (*live_quit)(const LiveSession& session);
    const std::string& (*live_error)(const LiveSession& session);
    void (*live_drain)(LiveSession& session);
    bool (*live_seek_pending)(const LiveSession& session);

    // sdl_audio.h.
    AudioDevice* (*audio_open)(int wanted_rate_hz, std::string& error);
    void (*audio_close)(AudioDevice* device);
    int (*audio_rate_hz)(const AudioDevice& device);
    void (*audio_queue)(AudioDevice& device, const int16_t* samples, size_t frames);
    void (*audio_pause)(AudioDevice& device, bool paused);
    size_t (*audio_queued_frames)(const AudioDevice& device);
};

inline constexpr const char* kMediaModuleFile = "slideshow-media.so";
inline constexpr const char* kMediaModuleEntry = "slideshow_media_module";

// The table, loading the module on first use; null (error says why) when
// it cannot be loaded.
const MediaModule* media_module(std::string& error);

}  // namespace front
