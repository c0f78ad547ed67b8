// Recording to a file through FFmpeg's libraries: H.264 + AAC in MP4,
// lossless VP9 on RGB planes (RGB H.264 or FFV1 without libvpx) + FLAC in Matroska, or audio
// alone as WAV or FLAC. The file is written under a temporary name beside
// the target and renamed only when complete, so a failed run leaves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace front {

enum class RecordKind { video_mp4, video_mkv, audio_wav, audio_flac };

// The kind that a file name asks for, by its extension.
std::optional<RecordKind> record_kind_for_path(std::string_view path);
// The kind by its name ("mp4", "mkv", "wav", "flac"), as --format gives it.
std::optional<RecordKind> record_kind_named(std::string_view name);
bool record_kind_has_video(RecordKind kind);

// What a recording says about itself: the title and the program that made it.
struct RecordTags {
    std::string title;       // the song's name, or the show's
    std::string software;    // "slideshow 1.0.0"
};

struct RecorderSettings {
    std::string path;             // "-": standard output
    int video_width = 960;        // the 320 x 200 screen scaled to this (4:3)
    int video_height = 720;
    int audio_rate_hz = 44100;    // int16 input at this rate
    int audio_channels = 2;       // interleaved; 1 (mono) only for audio alone
    int aac_chunk_frames = 128;   // the MP4's AAC in chunks of this many frames side by side; 0: one encoder
    RecordTags tags{};
    std::optional<RecordKind> kind{};   // else by the path's extension
};

// The settings' kind: as given, else by the path.
std::optional<RecordKind> record_settings_kind(const RecorderSettings& settings);

struct Recorder;
struct RecorderDeleter {
    void operator()(Recorder* recorder) const;  // unfinished: removes the temporary
};
using RecorderPtr = std::unique_ptr<Recorder, RecorderDeleter>;

// Opens the temporary file and the encoders. On failure returns null and
// says why in error.
RecorderPtr recorder_open(const RecorderSettings& settings, std::string& error);

// The temporary name being written (beside the target).
const std::string& recorder_temp_path(const Recorder& recorder);

// One 320 x 200 RGB24 screen, shown from retrace retrace_index (time base:
// one VGA retrace period) until the next frame: the rate is variable.
// Repeated or earlier indices are dropped. A keyframe starts a new picture.
bool recorder_write_video(Recorder& recorder, const uint8_t* rgb, int64_t retrace_index, bool keyframe = false);
// The last screen again at a later retrace, so that seeking finds a frame.
bool recorder_repeat_video(Recorder& recorder, int64_t retrace_index);
// The retrace of the last video frame, -1 before the first.
int64_t recorder_last_video_retrace(const Recorder& recorder);

// Interleaved int16 frames (the settings' channels and rate), in order.
bool recorder_write_audio(Recorder& recorder, const int16_t* samples, size_t frames);

// Audio frames written so far.
int64_t recorder_audio_frames(const Recorder& recorder);

// Flushes the encoders, writes the trailer and renames the file into place.
bool recorder_finish(Recorder& recorder);

// The last failure, empty if none.
const std::string& recorder_error(const Recorder& recorder);

}  // namespace front
