// What render does to the card's sound after resampling: gain, a fade at
// the end, mono. A plain function so that stems get exactly what the mix gets.
#pragma once

#include <cstdint>
#include <vector>

struct RenderPost {
    int rate_hz = 44100;
    double gain_db = 0;
    double fade_s = 0;     // linear fade to silence over the last fade_s seconds
    bool mono = false;     // the mean of left and right
};

// stereo: interleaved left/right. Returns interleaved stereo, or mono samples.
// With no gain, fade or mono the samples come back unchanged.
std::vector<int16_t> render_post(const std::vector<int16_t>& stereo, const RenderPost& post);
