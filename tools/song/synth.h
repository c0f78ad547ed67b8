// Drum, bass and electric-piano voices for the song's two samples: plain
// oscillators, envelopes, noise and filters, mixed into a float timeline.
#pragma once

#include <cstdint>
#include <vector>

namespace song {

// Deterministic white noise (xorshift32), the same on every host.
struct Noise {
    uint32_t state = 0x9E3779B9u;
};
float noise_next(Noise& noise);  // -1..1

// A timeline of mono frames at one rate; voices add themselves into it.
struct Track {
    double rate_hz = 0;
    std::vector<float> frames;
};

void add_kick(Track& track, double at_frame, float gain, Noise& noise);
void add_snare(Track& track, double at_frame, float gain, Noise& noise);
// A hat rings until choke_frame (the next hat), then stops within 4 ms.
void add_hat(Track& track, double at_frame, float gain, double decay_s, double choke_frame, Noise& noise);
void add_tom(Track& track, double at_frame, float gain, double pitch_hz, Noise& noise);
void add_bass(Track& track, double at_frame, double length_frames, int midi_note, float gain);
void add_piano(Track& track, double at_frame, double length_frames, int midi_note, float gain);

double midi_hz(int midi_note);

// Scales the track so that its largest magnitude is peak.
void normalise(Track& track, float peak);
// A soft limiter for the mix bus: unity slope at 0, peaks rounded off.
void saturate(Track& track, float drive);
// Raised-cosine fades over the first and last frames of [0, end_frame); zero beyond.
void fade_edges(Track& track, double fade_in_frames, double fade_out_frames, double end_frame);

// Signed 8-bit frames with triangular dither; exact silence stays 0.
std::vector<int8_t> quantise_8bit(const Track& track, Noise& noise);

}  // namespace song
