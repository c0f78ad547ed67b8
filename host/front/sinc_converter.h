// Rate conversion of interleaved stereo int16 by a polyphase windowed-sinc
// filter: 32 taps per phase (more when the output is slower), a Kaiser
// window (beta 9), int16 coefficients and int32 sums. It gives, sample for
// sample, what libswresample's default filter gives at an exact ratio with
// the same number of phases, ends mirrored about the first and last frames,
// so a render made with it is the one made before without loading FFmpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace front {

struct SincConverter;
struct SincConverterDeleter {
    void operator()(SincConverter* converter) const;
};
using SincConverterPtr = std::unique_ptr<SincConverter, SincConverterDeleter>;

// in_rate : out_rate as an exact ratio; null when the reduced ratio needs
// more phases than the filter keeps (kSincMaxPhases).
inline constexpr int64_t kSincMaxPhases = 1024;
SincConverterPtr sinc_open(int64_t in_rate, int64_t out_rate);

// Appends the frames that the input so far determines.
void sinc_push(SincConverter& converter, const int16_t* samples, size_t frames, std::vector<int16_t>& out);

// Appends the rest: the input's end mirrored about its last frame.
void sinc_flush(SincConverter& converter, std::vector<int16_t>& out);

}  // namespace front
