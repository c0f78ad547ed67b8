// Card rate -> output rate through libswresample.
#include "host/front/rate_converter.h"

#include <numeric>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/front/av_timing.h"

namespace front {

// Owns the libswresample context that converts 16-bit stereo from one rate to another. A converter
// is opened for a fixed ratio, fed block by block, and pushed once with null samples at the end to
// get the filter's remaining frames before it is closed.
struct RateConverter {
    SwrContext* swr = nullptr;
};

RateConverter* converter_open(int64_t in_rate, int64_t out_rate) {
    // Dividing by the common divisor keeps the ratio exact with smaller numbers: 44100 to 48000
    // becomes 147 to 160.
    const int64_t g = std::gcd(in_rate, out_rate);
    auto* c = new RateConverter;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&c->swr, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(out_rate / g), &stereo,
                            AV_SAMPLE_FMT_S16, static_cast<int>(in_rate / g), 0, nullptr) < 0) {
        converter_close(c);
        return nullptr;
    }
    av_opt_set_int(c->swr, "exact_rational", 1, 0);
    if (swr_init(c->swr) < 0) {
        converter_close(c);
        return nullptr;
    }
    return c;
}

void converter_close(RateConverter* c) {
    if (!c) return;
    swr_free(&c->swr);
    delete c;
}

void converter_push(RateConverter& c, const int16_t* samples, int frames, std::vector<int16_t>& out) {
    // An upper bound that includes frames still buffered; out grows by this much and is trimmed
    // after the conversion.
    const int room = swr_get_out_samples(c.swr, frames);
    if (room <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(room) * kAudioChannels);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data() + at)};
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = swr_convert(c.swr, dst, room, samples ? src : nullptr, frames);
    // A negative result is an error and counts as no frames, which restores out to its former
    // size.
    out.resize(at + static_cast<size_t>(made > 0 ? made : 0) * kAudioChannels);
}

}  // namespace front
