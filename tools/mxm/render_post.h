// What render does to the card's sound after resampling: gain, a fade at
// the end, mono. A stream, so that a render of any length is written as it
// comes and holds back only the fade; stems get exactly what the mix gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RenderPost {
    int rate_hz = 44100;
    double gain_db = 0;
    double fade_s = 0;     // linear fade to silence over the last fade_s seconds
    bool mono = false;     // the mean of left and right
};

struct RenderStream {
    RenderPost post;
    double gain = 1;
    size_t fade_frames = 0;       // as asked; the song may be shorter
    std::vector<int16_t> held;    // interleaved stereo not yet passed on
    size_t passed_frames = 0;     // frames passed on before `held`
};

RenderStream render_stream_start(const RenderPost& post);
// Interleaved stereo in; finished samples (stereo, or mono) appended to out.
// With no gain, fade or mono the samples pass unchanged.
void render_stream_push(RenderStream& stream, const int16_t* stereo, size_t frames, std::vector<int16_t>& out);
// The end: the fade over the held frames.
void render_stream_finish(RenderStream& stream, std::vector<int16_t>& out);
