// Gain, fade and mono on int16 samples, rounded to nearest and saturated.
#include "tools/mxm/render_post.h"

#include <algorithm>
#include <cmath>

namespace {

int16_t to_sample(double value) {
    return int16_t(std::clamp(std::lround(value), -32768l, 32767l));
}

}  // namespace

std::vector<int16_t> render_post(const std::vector<int16_t>& stereo, const RenderPost& post) {
    const size_t frames = stereo.size() / 2;
    const bool plain = post.gain_db == 0 && post.fade_s <= 0 && !post.mono;
    if (plain) return stereo;
    const double gain = std::pow(10.0, post.gain_db / 20.0);
    const size_t fade_frames = std::min(frames, size_t(std::llround(post.fade_s * post.rate_hz)));
    const size_t fade_start = frames - fade_frames;
    std::vector<int16_t> out(post.mono ? frames : 2 * frames);
    for (size_t f = 0; f < frames; ++f) {
        double g = gain;
        if (f >= fade_start && fade_frames > 0) g *= double(frames - f) / double(fade_frames);
        const double left = stereo[2 * f] * g;
        const double right = stereo[2 * f + 1] * g;
        if (post.mono) {
            out[f] = to_sample((left + right) / 2);
        } else {
            out[2 * f] = to_sample(left);
            out[2 * f + 1] = to_sample(right);
        }
    }
    return out;
}
