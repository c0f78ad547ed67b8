// Card rate -> output rate: a copy while the rates agree (the show's 14
// voices give exactly 44100 Hz), the built-in filter when they do not, and
// libswresample from the media module only for a ratio with more phases than
// the filter keeps (an odd output rate at many voices).
#include "host/front/audio_resampler.h"

#include "host/front/av_timing.h"
#include "host/front/media_module.h"
#include "host/front/sinc_converter.h"

namespace front {

struct AudioResampler {
    int out_rate_hz = kAudioRateHz;
    uint32_t active_voices = 0;          // 0 until the first block
    SincConverterPtr filter;             // null while the rates agree
    const MediaModule* media = nullptr;  // loaded for a ratio the filter refuses
    RateConverter* converter = nullptr;
};

void AudioResamplerDeleter::operator()(AudioResampler* r) const {
    if (!r) return;
    if (r->converter) r->media->converter_close(r->converter);
    delete r;
}

AudioResamplerPtr resampler_create(int out_rate_hz) {
    AudioResamplerPtr r(new AudioResampler);
    r->out_rate_hz = out_rate_hz;
    return r;
}

namespace {

// The card's rate is fractional (19293.75 Hz at 32 voices); the ratio
// 617400 : voices * out_rate is exact in integers, and only the ratio matters.
bool start(AudioResampler& r, uint32_t active_voices) {
    r.active_voices = active_voices;
    const int64_t in = kGusMixHz;
    const int64_t out = static_cast<int64_t>(active_voices) * r.out_rate_hz;
    if (in == out) return true;
    r.filter = sinc_open(in, out);
    if (r.filter) return true;
    std::string error;
    if (!r.media) r.media = media_module(error);
    if (!r.media) return false;
    r.converter = r.media->converter_open(in, out);
    return r.converter != nullptr;
}

}  // namespace

bool resampler_passes(AudioResampler& r, uint32_t active_voices) {
    if (active_voices == 0 || r.filter || r.converter) return false;
    if (active_voices == r.active_voices) return true;
    if (kGusMixHz != static_cast<int64_t>(active_voices) * r.out_rate_hz) return false;
    r.active_voices = active_voices;
    return true;
}

bool resampler_push(AudioResampler& r, const int16_t* samples, size_t frames, uint32_t active_voices,
                    std::vector<int16_t>& out) {
    if (active_voices == 0) return false;
    if (active_voices != r.active_voices) {
        resampler_flush(r, out);
        if (!start(r, active_voices)) return false;
    }
    if (r.filter) {
        sinc_push(*r.filter, samples, frames, out);
        return true;
    }
    if (!r.converter) {
        out.insert(out.end(), samples, samples + frames * kAudioChannels);
        return true;
    }
    r.media->converter_push(*r.converter, samples, static_cast<int>(frames), out);
    return true;
}

void resampler_flush(AudioResampler& r, std::vector<int16_t>& out) {
    if (r.filter) {
        sinc_flush(*r.filter, out);
        r.filter.reset();
    }
    if (r.converter) {
        r.media->converter_push(*r.converter, nullptr, 0, out);
        r.media->converter_close(r.converter);
        r.converter = nullptr;
    }
    r.active_voices = 0;
}

}  // namespace front
