// Card rate -> output rate through libswresample.
#include "host/front/audio_resampler.h"

#include <numeric>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/front/av_timing.h"

namespace front {

struct AudioResampler {
    int out_rate_hz = kAudioRateHz;
    uint32_t active_voices = 0;   // 0 until the first block
    SwrContext* swr = nullptr;    // null while the rates already agree
};

void AudioResamplerDeleter::operator()(AudioResampler* r) const {
    if (!r) return;
    swr_free(&r->swr);
    delete r;
}

AudioResamplerPtr resampler_create(int out_rate_hz) {
    AudioResamplerPtr r(new AudioResampler);
    r->out_rate_hz = out_rate_hz;
    return r;
}

namespace {

void convert(AudioResampler& r, const int16_t* samples, int frames, std::vector<int16_t>& out) {
    const int room = swr_get_out_samples(r.swr, frames);
    if (room <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(room) * kAudioChannels);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data() + at)};
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = swr_convert(r.swr, dst, room, samples ? src : nullptr, frames);
    out.resize(at + static_cast<size_t>(made > 0 ? made : 0) * kAudioChannels);
}

// The card's rate is fractional (19293.75 Hz at 32 voices); the ratio
// 617400 : voices * out_rate is exact in integers, and only the ratio matters.
bool start(AudioResampler& r, uint32_t active_voices) {
    r.active_voices = active_voices;
    const int64_t in = kGusMixHz;
    const int64_t outr = static_cast<int64_t>(active_voices) * r.out_rate_hz;
    if (in == outr) return true;
    const int64_t g = std::gcd(in, outr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&r.swr, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(outr / g), &stereo,
                            AV_SAMPLE_FMT_S16, static_cast<int>(in / g), 0, nullptr) < 0) {
        return false;
    }
    av_opt_set_int(r.swr, "exact_rational", 1, 0);
    return swr_init(r.swr) >= 0;
}

}  // namespace

bool resampler_push(AudioResampler& r, const int16_t* samples, size_t frames, uint32_t active_voices,
                    std::vector<int16_t>& out) {
    if (active_voices == 0) return false;
    if (active_voices != r.active_voices) {
        resampler_flush(r, out);
        if (!start(r, active_voices)) return false;
    }
    if (!r.swr) {
        out.insert(out.end(), samples, samples + frames * kAudioChannels);
        return true;
    }
    convert(r, samples, static_cast<int>(frames), out);
    return true;
}

void resampler_flush(AudioResampler& r, std::vector<int16_t>& out) {
    if (r.swr) {
        convert(r, nullptr, 0, out);
        swr_free(&r.swr);
    }
    r.active_voices = 0;
}

}  // namespace front
