// Sound alone as a FLAC (or WAV) file (16-bit) through libsndfile, written
// under a temporary name beside the target and renamed only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/front/recorder.h"

namespace front {

struct AudioFile;

// The tags go into FLAC's comments (WAV keeps none).
AudioFile* audio_file_open(const std::string& path, bool flac, int rate_hz, int channels, const RecordTags& tags,
                           std::string& error);
void audio_file_close(AudioFile* file);  // unfinished: removes the temporary
bool audio_file_write(AudioFile& file, const int16_t* samples, size_t frames);
bool audio_file_finish(AudioFile& file);
const std::string& audio_file_error(const AudioFile& file);
const std::string& audio_file_temp_path(const AudioFile& file);

struct SndfileModule {
    AudioFile* (*open)(const std::string& path, bool flac, int rate_hz, int channels, const RecordTags& tags,
                       std::string& error);
    void (*close)(AudioFile* file);
    bool (*write)(AudioFile& file, const int16_t* samples, size_t frames);
    bool (*finish)(AudioFile& file);
    const std::string& (*error)(const AudioFile& file);
    const std::string& (*temp_path)(const AudioFile& file);
};

inline constexpr const char* kSndfileModuleFile = "slideshow-sndfile.so";
inline constexpr const char* kSndfileModuleEntry = "slideshow_sndfile_module";

}  // namespace front
