// A recording's file through what writes its kind: WAV by the core itself,
// FLAC through libsndfile, video through FFmpeg. Each module is loaded when
// the first file of its kind opens, so sound alone never loads FFmpeg and
// WAV loads nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/front/recorder.h"

namespace front {

struct RecordOutput;
struct RecordOutputDeleter {
    void operator()(RecordOutput* output) const;  // unfinished: leaves no file
};
using RecordOutputPtr = std::unique_ptr<RecordOutput, RecordOutputDeleter>;

// As recorder_open: null with the reason in error.
RecordOutputPtr record_output_open(const RecorderSettings& settings, std::string& error);

// As the recorder's: video calls do nothing for sound alone.
bool record_output_write_video(RecordOutput& output, const uint8_t* rgb, int64_t retrace_index, bool keyframe);
bool record_output_repeat_video(RecordOutput& output, int64_t retrace_index);
int64_t record_output_last_video_retrace(const RecordOutput& output);
bool record_output_write_audio(RecordOutput& output, const int16_t* samples, size_t frames);
int64_t record_output_audio_frames(const RecordOutput& output);
bool record_output_finish(RecordOutput& output);
const std::string& record_output_error(const RecordOutput& output);
const std::string& record_output_temp_path(const RecordOutput& output);

}  // namespace front
