// Gain, fade and mono on int16 samples, rounded to nearest and saturated.
#include "tools/mxm/render_post.h"

#include <algorithm>
#include <cmath>

namespace {

// Applies gain, an end fade and a mono mix to interleaved stereo int16 frames as they stream
// through. The start call turns decibels and seconds into a factor and a frame count. A push then
// copies, scales at once, or parks frames in `held` when a fade is wanted. The finish call must
// come last, since only then is the total length known, and with it where the ramp begins.
int16_t to_sample(double value) {
    // Clamped while still a long: 40000 becomes 32767, where a bare cast would wrap to a negative
    // sample.
    return int16_t(std::clamp(std::lround(value), -32768l, 32767l));
}

bool plain(const RenderPost& post) { return post.gain_db == 0 && post.fade_s <= 0 && !post.mono; }

// Frames [0, count) of `stereo` at gains from `gain_of(frame)`.
template <typename Gain>
void finish_frames(const RenderPost& post, const int16_t* stereo, size_t count, Gain gain_of, std::vector<int16_t>& out) {
    for (size_t f = 0; f < count; ++f) {
        const double g = gain_of(f);
        const double left = stereo[2 * f] * g;
        const double right = stereo[2 * f + 1] * g;
        if (post.mono) {
            out.push_back(to_sample((left + right) / 2));
        } else {
            out.push_back(to_sample(left));
            out.push_back(to_sample(right));
        }
    }
}

// Passes on what lies before the last fade_frames frames.
void pass_early(RenderStream& s, std::vector<int16_t>& out) {
    const size_t held_frames = s.held.size() / 2;
    // Also keeps the unsigned subtraction below from wrapping.
    if (held_frames <= s.fade_frames) return;
    const size_t count = held_frames - s.fade_frames;
    finish_frames(s.post, s.held.data(), count, [&s](size_t) { return s.gain; }, out);
    s.held.erase(s.held.begin(), s.held.begin() + 2 * static_cast<std::ptrdiff_t>(count));
    s.passed_frames += count;
}

}  // namespace

RenderStream render_stream_start(const RenderPost& post) {
    RenderStream s;
    s.post = post;
    s.gain = std::pow(10.0, post.gain_db / 20.0);
    s.fade_frames = post.fade_s > 0 ? size_t(std::llround(post.fade_s * post.rate_hz)) : 0;
    return s;
}

void render_stream_push(RenderStream& s, const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
    if (plain(s.post)) {
        out.insert(out.end(), stereo, stereo + 2 * frames);
        return;
    }
    if (s.fade_frames == 0) {
        finish_frames(s.post, stereo, frames, [&s](size_t) { return s.gain; }, out);
        return;
    }
    s.held.insert(s.held.end(), stereo, stereo + 2 * frames);
    // Held back in batches, so the erase moves little.
    if (s.held.size() / 2 >= 2 * s.fade_frames + 65536) pass_early(s, out);
}

void render_stream_finish(RenderStream& s, std::vector<int16_t>& out) {
    pass_early(s, out);
    const size_t held_frames = s.held.size() / 2;
    const size_t total = s.passed_frames + held_frames;
    // A song of 30 frames with a fade of 40 ramps over all 30. With 100 frames, 60 have passed and
    // 40 are held: the first held frame gets 40/40 of the gain, the last 1/40.
    const size_t fade = std::min(total, s.fade_frames);  // held_frames == fade here
    finish_frames(s.post, s.held.data(), held_frames,
                  [&](size_t f) { return fade > 0 ? s.gain * (double(total - (s.passed_frames + f)) / double(fade)) : s.gain; },
                  out);
    s.held.clear();
}
