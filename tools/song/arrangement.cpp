// A lo-fi groove in A dorian at about 94.5 beats a minute, swung sixteenths:
// Am9 to D9 on a two-operator electric piano, a filtered saw bass, kick,
// snare with ghost notes and hats. The fill is a snare-and-tom run over
// D9 and E9/G# that resolves into the groove's Am9.
#include "tools/song/arrangement.h"

#include <cmath>

#include "tools/song/synth.h"

namespace song {

namespace {

constexpr int kSteps = 32;              // sixteenths in the two bars
constexpr double kSwing = 0.12;         // late share of a sixteenth on the off-beats
constexpr float kGroovePeak = 0.93f;
// Only channel 0's copy of the fill is heard: channel 1's delayed trigger
// keeps that channel's volume, which no cell ever sets, so it plays at 0.
constexpr float kFillPeak = 0.8f;

struct Grid {
    double step_frames;
};

double step_at(const Grid& grid, int step) {
    const double swing = (step % 2 == 1) ? kSwing * grid.step_frames : 0;
    return step * grid.step_frames + swing;
}

// Drum hits on the grid: step and velocity.
struct Hit {
    int step;
    float velocity;
};

// A note held for a number of sixteenths.
struct Note {
    int step;
    int length;
    int midi;
    float velocity;
};

struct Chord {
    int step;
    int length;
    std::vector<int> midi;
    float velocity;
};

const std::vector<int> kAm9 = {55, 59, 60, 64};  // G3 B3 C4 E4 over A
const std::vector<int> kD9 = {54, 57, 60, 64};   // F#3 A3 C4 E4 over D
const std::vector<int> kE9 = {56, 59, 62, 66};   // G#3 B3 D4 F#4 over E

void add_hits(Track& t, const Grid& g, const std::vector<Hit>& hits, void (*voice)(Track&, double, float, Noise&),
              Noise& noise) {
    for (const Hit& h : hits) {
        voice(t, step_at(g, h.step), h.velocity, noise);
    }
}

void add_chords(Track& t, const Grid& g, const std::vector<Chord>& chords) {
    for (const Chord& c : chords) {
        for (size_t i = 0; i < c.midi.size(); ++i) {
            // A slight roll from the bottom note up, as a player's hand does.
            const double strum = double(i) * 0.006 * t.rate_hz;
            add_piano(t, step_at(g, c.step) + strum, c.length * g.step_frames - strum, c.midi[i], c.velocity);
        }
    }
}

void add_bass_line(Track& t, const Grid& g, const std::vector<Note>& notes) {
    for (const Note& n : notes) {
        add_bass(t, step_at(g, n.step), n.length * g.step_frames * 0.92, n.midi, n.velocity);
    }
}

void add_hats(Track& t, const Grid& g, Noise& noise) {
    constexpr int kOpenStep = 14;
    for (int step = 0; step < kSteps; ++step) {
        const bool on_eighth = step % 2 == 0;
        const float velocity = step % 4 == 0 ? 0.9f : on_eighth ? 0.7f : 0.3f;
        const bool open = step == kOpenStep;
        add_hat(t, step_at(g, step), open ? 0.65f : velocity, open ? 0.16 : 0.035, step_at(g, step + 1) +
                (open ? g.step_frames : 0), noise);
        if (open) {
            ++step;  // the open hat rings through the next sixteenth
        }
    }
}

Track make_track(double rate_hz, uint32_t frames) {
    Track t;
    t.rate_hz = rate_hz;
    t.frames.assign(frames, 0.0f);
    return t;
}

std::vector<int8_t> finish(Track& t, float peak, double end_frame, double fade_out_frames, uint32_t seed) {
    // Drum peaks stand well above the rest: round them off so that the
    // 8-bit range carries more of the music and less headroom.
    normalise(t, 1.0f);
    saturate(t, 1.3f);
    normalise(t, peak);
    fade_edges(t, 12, fade_out_frames, end_frame);
    Noise dither{seed};
    std::vector<int8_t> frames = quantise_8bit(t, dither);
    // The card reads one frame ahead when it interpolates at the end.
    frames[frames.size() - 1] = frames[frames.size() - 2];
    return frames;
}

}  // namespace

double groove_rate_hz() { return kGrooveWord / 1024.0 * kCardFramesPerSecond; }
double fill_rate_hz() { return kFillWord / 1024.0 * kCardFramesPerSecond; }

double pattern_frames_at(double rate_hz) {
    return kTicksPerPattern * kTickClocks / kPitClocksPerSecond * rate_hz;
}

std::vector<int8_t> render_groove() {
    Track t = make_track(groove_rate_hz(), kGrooveFrames);
    const double loop_frames = pattern_frames_at(t.rate_hz);
    const Grid g{loop_frames / kSteps};
    Noise noise{0x1234567u};

    add_hits(t, g, {{0, 1.0f}, {7, 0.8f}, {10, 0.95f}, {16, 1.0f}, {22, 0.85f}, {26, 0.9f}}, add_kick, noise);
    add_hits(t, g, {{4, 1.1f}, {12, 1.15f}, {20, 1.1f}, {28, 1.2f}}, add_snare, noise);
    add_hits(t, g, {{9, 0.22f}, {15, 0.28f}, {25, 0.2f}, {30, 0.3f}}, add_snare, noise);
    add_hats(t, g, noise);
    add_bass_line(t, g, {{0, 2, 33, 0.7f}, {3, 1, 45, 0.5f}, {7, 2, 40, 0.6f}, {10, 3, 43, 0.6f}, {14, 2, 36, 0.55f},
                         {16, 3, 38, 0.7f}, {19, 1, 50, 0.5f}, {22, 2, 33, 0.6f}, {25, 1, 36, 0.5f},
                         {26, 2, 38, 0.6f}, {29, 1, 40, 0.5f}, {30, 1, 43, 0.5f}});
    add_chords(t, g, {{0, 6, kAm9, 0.21f}, {7, 2, kAm9, 0.13f}, {10, 4, kAm9, 0.16f},
                      {16, 5, kD9, 0.21f}, {22, 2, kD9, 0.13f}, {26, 3, kD9, 0.16f}});
    // A short answer on top, bar one up to E, bar two stepping down to A.
    add_chords(t, g, {{12, 2, {76}, 0.12f}, {27, 1, {74}, 0.09f}, {28, 1, {72}, 0.1f}, {30, 1, {69}, 0.1f}});

    // The restart cuts the sample at the pattern's end: fade to silence
    // just before it, so the join falls on the next kick without a click.
    return finish(t, kGroovePeak, loop_frames, 0.02 * t.rate_hz, 0xC0FFEEu);
}

std::vector<int8_t> render_fill() {
    Track t = make_track(fill_rate_hz(), kFillFrames);
    const Grid g{pattern_frames_at(t.rate_hz) / kSteps};
    Noise noise{0x7654321u};

    add_hits(t, g, {{0, 0.9f}, {1, 0.45f}, {2, 0.8f}}, add_snare, noise);
    // Pitches near whole multiples of 50.4 Hz, so that a copy one tick
    // (19.85 ms) behind would add to this one rather than cancel it.
    add_tom(t, step_at(g, 3), 0.75f, 201, noise);
    add_tom(t, step_at(g, 4), 0.65f, 201, noise);
    add_tom(t, step_at(g, 5), 0.85f, 151, noise);
    add_tom(t, step_at(g, 6), 0.95f, 101, noise);
    add_hits(t, g, {{0, 0.9f}, {6, 0.9f}}, add_kick, noise);
    // D3, then G#2 under E9: the leading note into the groove's A.
    add_bass_line(t, g, {{0, 4, 50, 0.65f}, {4, 3, 44, 0.7f}});
    add_chords(t, g, {{0, 4, kD9, 0.15f}, {4, 3, kE9, 0.15f}});

    return finish(t, kFillPeak, kFillFrames - 1, 0.08 * t.rate_hz, 0xF111u);
}

}  // namespace song
