// Sound alone as a 16-bit PCM WAV file, written by the core itself: the
// format is a 44-byte header before the samples, not worth a library that
// brings a dozen codecs with it. Under a temporary name beside the target,
// renamed only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace front {

struct WavFile;

WavFile* wav_file_open(const std::string& path, int rate_hz, int channels, std::string& error);
void wav_file_close(WavFile* file);  // unfinished: removes the temporary
bool wav_file_write(WavFile& file, const int16_t* samples, size_t frames);
bool wav_file_finish(WavFile& file);
const std::string& wav_file_error(const WavFile& file);
const std::string& wav_file_temp_path(const WavFile& file);

}  // namespace front
