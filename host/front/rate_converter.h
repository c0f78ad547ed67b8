// Rate conversion of interleaved stereo int16 by libswresample, for the
// resampler when the card's rate is not the output's.
#pragma once

#include <cstdint>
#include <vector>

namespace front {

struct RateConverter;

// in_rate : out_rate is what matters (an exact ratio); null if refused.
RateConverter* converter_open(int64_t in_rate, int64_t out_rate);
void converter_close(RateConverter* converter);
// Appends the converted frames; samples null drains what the filter holds.
void converter_push(RateConverter& converter, const int16_t* samples, int frames, std::vector<int16_t>& out);

}  // namespace front
