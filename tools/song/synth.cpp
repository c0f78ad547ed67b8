// The voices: each renders its own short span into the track, so events
// overlap freely and the mix is simply their sum.
#include "tools/song/synth.h"

#include <algorithm>
#include <cmath>

namespace song {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Transposed direct form II biquad; coefficients after the audio EQ cookbook.
struct Biquad {
    // The defaults pass the input through unchanged. z1 and z2 are the filter's memory, so each
    // voice makes its own filters and starts them from rest.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
};

double biquad_run(Biquad& f, double x) {
    const double y = f.b0 * x + f.z1;
    // z1 has to take the old z2 before the next line replaces it.
    f.z1 = f.b1 * x - f.a1 * y + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

enum class FilterKind { lowpass, highpass, bandpass };

void biquad_tune(Biquad& f, FilterKind kind, double rate_hz, double cutoff_hz, double q) {
    // The cap keeps the cutoff below half the sample rate, where the formulas stop making sense.
    // At the fill's 6632 Hz it lies at 2984 Hz. q must not be 0.
    const double w = kTwoPi * std::min(cutoff_hz, rate_hz * 0.45) / rate_hz;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
    case FilterKind::lowpass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
    case FilterKind::highpass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
    case FilterKind::bandpass: b0 = alpha; b1 = 0; b2 = -alpha; break;
    }
    // Dividing by a0 lets biquad_run leave that coefficient out. z1 and z2 are left alone, so a
    // filter can be retuned in mid-note without losing its memory.
    f.b0 = b0 / a0; f.b1 = b1 / a0; f.b2 = b2 / a0;
    f.a1 = -2 * c / a0; f.a2 = (1 - alpha) / a0;
}

Biquad make_filter(FilterKind kind, double rate_hz, double cutoff_hz, double q) {
    Biquad f;
    biquad_tune(f, kind, rate_hz, cutoff_hz, q);
    return f;
}

// Adds one frame at a fractional start: the voice is rendered on the
// track's grid, its time origin at at_frame, so hits fall between frames.
void mix_at(Track& track, long index, float value) {
    // Frames outside the track are dropped: a tail running past the end is cut, and the track
    // neither grows nor wraps round.
    if (index >= 0 && index < long(track.frames.size())) {
        track.frames[size_t(index)] += value;
    }
}

// Frames of a voice of length_s starting at at_frame, with t in seconds from the hit.
template <typename Render>
void render_span(Track& track, double at_frame, double length_s, Render render) {
    // Rounding up keeps t from going negative: a hit at 10.25 starts on frame 11 with t at 0.75 of
    // a frame. render runs once per frame in time order, even for dropped frames, which the
    // voices' running phases, filters and noise depend on.
    const long first = long(std::ceil(at_frame));
    const long count = long(length_s * track.rate_hz);
    for (long i = 0; i < count; ++i) {
        const double t = (double(first + i) - at_frame) / track.rate_hz;
        mix_at(track, first + i, float(render(t)));
    }
}

double attack(double t, double attack_s) { return t >= attack_s ? 1.0 : t / attack_s; }

// A polyBLEP sawtooth: a saw with its step smoothed so that it aliases little.
double saw_blep(double phase, double step) {
    // phase must lie in 0 to 1 and step below one half, so that the two corrected zones do not
    // overlap. Both corrections bring the value to 0 at the wrap, halfway through the jump from 1
    // to -1, and fade out one step away from it.
    double v = 2 * phase - 1;
    if (phase < step) {
        const double x = phase / step;
        v -= x + x - x * x - 1;
    } else if (phase > 1 - step) {
        const double x = (phase - 1) / step;
        v -= x * x + x + x + 1;
    }
    return v;
}

}  // namespace

float noise_next(Noise& noise) {
    // The state must not be 0, because the shifts would keep it there. Voices that share a Noise
    // draw from it in turn, so reordering their calls changes the rendered bytes.
    uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    return float(double(x) / 2147483648.0 - 1.0);
}

// Note 69 is 440 Hz and each 12 notes double it, so note 33 is 55 Hz.
double midi_hz(int midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0); }

void add_kick(Track& track, double at_frame, float gain, Noise& noise) {
    double phase = 0;
    Biquad click = make_filter(FilterKind::lowpass, track.rate_hz, 2500, 0.7);
    render_span(track, at_frame, 0.55, [&](double t) {
        // Pitch falls from about 150 Hz to 47 Hz: the knock, then the boom.
        const double f = 47 + 105 * std::exp(-t / 0.032);
        // The phase is summed frame by frame because the pitch moves; multiplying the current
        // pitch by t would bend it wrongly. The other voices do the same.
        phase += f / track.rate_hz;
        const double body = std::sin(kTwoPi * phase) * std::exp(-t / 0.30) * attack(t, 0.0015);
        const double knock = biquad_run(click, noise_next(noise)) * std::exp(-t / 0.004);
        // Dividing by tanh(1.6) makes an input of 1 come out at exactly gain.
        return gain * std::tanh(1.6 * (body + 0.5 * knock)) / std::tanh(1.6);
    });
}

void add_snare(Track& track, double at_frame, float gain, Noise& noise) {
    double phase_low = 0, phase_high = 0;
    Biquad band = make_filter(FilterKind::bandpass, track.rate_hz, 2000, 0.6);
    Biquad rattle = make_filter(FilterKind::highpass, track.rate_hz, 900, 0.7);
    render_span(track, at_frame, 0.45, [&](double t) {
        phase_low += (180 + 40 * std::exp(-t / 0.01)) / track.rate_hz;
        phase_high += 330 / track.rate_hz;
        const double shell = (0.7 * std::sin(kTwoPi * phase_low) + 0.3 * std::sin(kTwoPi * phase_high)) *
                             std::exp(-t / 0.055);
        // One draw feeds both filters, so the snare uses one noise value per frame.
        const double n = noise_next(noise);
        // The wires outlast the shell: after 0.13 s they are at 37 percent and the shell at about
        // 9, so the tail is mostly noise.
        const double wires = (1.6 * biquad_run(band, n) + 0.5 * biquad_run(rattle, n)) * std::exp(-t / 0.13);
        return gain * attack(t, 0.001) * (0.55 * shell + 0.75 * wires);
    });
}

void add_hat(Track& track, double at_frame, float gain, double decay_s, double choke_frame, Noise& noise) {
    Biquad high = make_filter(FilterKind::highpass, track.rate_hz, 3200, 0.9);
    Biquad band = make_filter(FilterKind::bandpass, track.rate_hz, 4300, 1.5);
    const double choke_s = (choke_frame - at_frame) / track.rate_hz;
    // The span ends after six decay times or 4 ms past the choke, whichever comes first. A closed
    // hat on an even step would last 0.21 s, but the next hat stops it after about 0.18 s. A choke
    // well before the hit gives a negative length and no sound.
    render_span(track, at_frame, std::min(decay_s * 6, choke_s + 0.004), [&](double t) {
        const double n = noise_next(noise);
        const double shimmer = 0.6 * biquad_run(high, n) + 0.8 * biquad_run(band, n);
        const double choke = t < choke_s ? 1.0 : std::max(0.0, 1 - (t - choke_s) / 0.004);
        return gain * shimmer * std::exp(-t / decay_s) * attack(t, 0.0008) * choke;
    });
}

void add_tom(Track& track, double at_frame, float gain, double pitch_hz, Noise& noise) {
    double phase = 0;
    Biquad skin = make_filter(FilterKind::bandpass, track.rate_hz, pitch_hz * 4, 1.2);
    render_span(track, at_frame, 0.7, [&](double t) {
        // The pitch starts 45 percent high and drops: a 201 Hz tom begins near 291 Hz.
        phase += pitch_hz * (1 + 0.45 * std::exp(-t / 0.035)) / track.rate_hz;
        const double body = std::sin(kTwoPi * phase) * std::exp(-t / 0.22);
        const double stick = biquad_run(skin, noise_next(noise)) * std::exp(-t / 0.02);
        return gain * attack(t, 0.001) * std::tanh(1.3 * (body + 0.4 * stick));
    });
}

void add_bass(Track& track, double at_frame, double length_frames, int midi_note, float gain) {
    const double f = midi_hz(midi_note);
    const double held_s = length_frames / track.rate_hz;
    // The second saw starts at 0.37 so that the two do not jump on the same frame at the start of
    // the note.
    double phase_a = 0, phase_b = 0.37, phase_sub = 0;
    Biquad tone = make_filter(FilterKind::lowpass, track.rate_hz, 800, 1.1);
    // Copies the coefficients and the cleared memory. Both filters are retuned before their first
    // sample, so the 800 Hz above is never heard.
    Biquad tone2 = tone;
    render_span(track, at_frame, held_s + 0.05, [&](double t) {
        // The saws sit 0.3 percent above and below the note: at 55 Hz they are 0.33 Hz apart and
        // beat slowly.
        const double step_a = f * 1.003 / track.rate_hz;
        const double step_b = f * 0.997 / track.rate_hz;
        // Wrapped because saw_blep needs a phase in 0 to 1; phase_sub only feeds a sine and may
        // keep growing.
        phase_a = std::fmod(phase_a + step_a, 1.0);
        phase_b = std::fmod(phase_b + step_b, 1.0);
        phase_sub += f / track.rate_hz;
        // The filter opens on each pluck and settles: a round, moving bass.
        const double cutoff = 180 + 900 * std::exp(-t / 0.09);
        biquad_tune(tone, FilterKind::lowpass, track.rate_hz, cutoff, 1.1);
        biquad_tune(tone2, FilterKind::lowpass, track.rate_hz, cutoff * 1.4, 0.6);
        const double saws = 0.5 * (saw_blep(phase_a, step_a) + saw_blep(phase_b, step_b));
        const double filtered = biquad_run(tone2, biquad_run(tone, saws));
        const double sub = std::sin(kTwoPi * phase_sub);
        // The 0.05 s here must equal the extra length given to render_span, so that the gain
        // reaches 0 as the span ends.
        const double release = t < held_s ? 1.0 : std::max(0.0, 1 - (t - held_s) / 0.05);
        const double amp = attack(t, 0.004) * (0.75 + 0.25 * std::exp(-t / 0.2)) * release;
        return gain * amp * std::tanh(1.4 * (0.8 * filtered + 0.6 * sub));
    });
}

void add_piano(Track& track, double at_frame, double length_frames, int midi_note, float gain) {
    const double f = midi_hz(midi_note);
    const double held_s = length_frames / track.rate_hz;
    double carrier = 0, modulator = 0, bell = 0;
    render_span(track, at_frame, held_s + 0.12, [&](double t) {
        carrier += f / track.rate_hz;
        // The modulator runs at the carrier's own frequency, which keeps the sidebands on
        // harmonics of the note.
        modulator += f / track.rate_hz;
        bell += f * 5 / track.rate_hz;
        // Two-operator FM: a bright strike that mellows, with a faint tine.
        const double index = 0.25 + 1.4 * std::exp(-t / 0.35);
        // The tine bends the carrier's phase instead of being mixed in, and is left out when five
        // times the note reaches 40 percent of the rate, where it would alias. At the groove's
        // rate that limit is 4203 Hz: note 76 gives 3296 Hz and keeps its tine.
        const double tine = f * 5 < track.rate_hz * 0.4 ? 0.18 * std::exp(-t / 0.05) * std::sin(kTwoPi * bell) : 0;
        const double v = std::sin(kTwoPi * carrier + index * std::sin(kTwoPi * modulator) + tine);
        const double release = t < held_s ? 1.0 : std::max(0.0, 1 - (t - held_s) / 0.12);
        const double amp = attack(t, 0.002) * (0.35 + 0.65 * std::exp(-t / 0.9)) * release;
        return gain * amp * v;
    });
}

void normalise(Track& track, float peak) {
    float largest = 0;
    for (float v : track.frames) {
        largest = std::max(largest, std::fabs(v));
    }
    // A silent track is left as it is, which avoids dividing by 0.
    if (largest > 0) {
        for (float& v : track.frames) {
            v *= peak / largest;
        }
    }
}

void saturate(Track& track, float drive) {
    for (float& v : track.frames) {
        // Output stays within 1 / drive, so the level drops: with drive 1.3 a peak of 1 becomes
        // 0.66, and finish normalises again afterwards.
        v = float(std::tanh(double(drive) * v) / double(drive));
    }
}

void fade_edges(Track& track, double fade_in_frames, double fade_out_frames, double end_frame) {
    for (size_t i = 0; i < track.frames.size(); ++i) {
        const double x = double(i);
        double g = 1;
        if (x < fade_in_frames) {
            g = 0.5 - 0.5 * std::cos(3.141592653589793 * x / fade_in_frames);
        }
        // end_frame may fall between frames: with 53385.73, frame 53385 still gets a tiny gain and
        // 53386 onwards are 0.
        const double left = end_frame - x;
        if (left <= 0) {
            g = 0;
        } else if (left < fade_out_frames) {
            // Multiplies, so that a fade-out overlapping the fade-in keeps both.
            g *= 0.5 - 0.5 * std::cos(3.141592653589793 * left / fade_out_frames);
        }
        track.frames[i] = float(track.frames[i] * g);
    }
}

std::vector<int8_t> quantise_8bit(const Track& track, Noise& noise) {
    std::vector<int8_t> out(track.frames.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double x = track.frames[i] * 127.0;
        // Skipped frames draw no noise, so the length of a silence does not shift the dither that
        // follows.
        if (std::fabs(x) < 1e-6) {
            out[i] = 0;
            continue;
        }
        // Triangular dither of one step spreads the rounding error into noise.
        const double dither = 0.5 * (double(noise_next(noise)) + double(noise_next(noise)));
        const double q = std::round(x + dither);
        // Clamped before the cast, since a peak plus dither can exceed what int8_t holds. The
        // range is symmetric, so -128 is not produced.
        out[i] = int8_t(std::clamp(q, -127.0, 127.0));
    }
    return out;
}

}  // namespace song
