// The card's output (617400 / active voices frames per second, stereo
// int16) converted to a fixed output rate (sinc_converter.h). The voice
// count may change while a program runs; each change starts a new
// conversion after draining the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace front {

struct AudioResampler;
struct AudioResamplerDeleter {
    void operator()(AudioResampler* resampler) const;
};
using AudioResamplerPtr = std::unique_ptr<AudioResampler, AudioResamplerDeleter>;

AudioResamplerPtr resampler_create(int out_rate_hz);

// True when a block at this voice count would come out as it went in (the
// rates agree and nothing is held): the caller may use it as it is.
bool resampler_passes(AudioResampler& resampler, uint32_t active_voices);

// Appends the converted frames (interleaved stereo) to out. Returns false
// if the rates cannot be converted.
bool resampler_push(AudioResampler& resampler, const int16_t* samples, size_t frames, uint32_t active_voices,
                    std::vector<int16_t>& out);

// Appends what the filter still holds.
void resampler_flush(AudioResampler& resampler, std::vector<int16_t>& out);

}  // namespace front
