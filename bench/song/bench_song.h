// A busy XM song for the benchmarks, built in memory: every channel plays,
// four instruments (8- and 16-bit, forward, ping-pong and one-shot, with
// volume envelopes) and an effect on most rows (arpeggio, slides, vibrato,
// tremolo, panning, tone portamento, volume column).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/formats/tracker_builders.h"

namespace bench_song {

inline tracker::XmSample tone(bool sixteen_bit, uint8_t loop_type, uint32_t frames, double cycles, double noise) {
    tracker::XmSample s;
    s.sixteen_bit = sixteen_bit;
    s.loop_type = loop_type;
    s.loop_start = loop_type ? frames / 4 : 0;
    s.loop_length = loop_type ? frames - frames / 4 : 0;
    const double peak = sixteen_bit ? 20000 : 100;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245 + 12345;
        const double n = noise * (double((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
        s.frames.push_back(int16_t(peak * (std::sin(2 * M_PI * cycles * i / frames) * (1 - noise) + n)));
    }
    return s;
}

inline tracker::XmInstrument instrument(tracker::XmSample sample, bool envelope) {
    tracker::XmInstrument ins = tracker::xm_instrument(std::move(sample));
    if (envelope) {
        ins.volume.points = {{0, 0}, {4, 64}, {20, 40}, {60, 32}, {120, 0}};
        ins.volume.sustain = 3;
        ins.volume.type = 1 | 2;
        ins.fadeout = 0x400;
        ins.vibrato_type = 0;
        ins.vibrato_depth = 4;
        ins.vibrato_rate = 8;
    }
    return ins;
}

// channels channels, patterns patterns of 64 rows at speed 6 and 125 BPM
// (7.68 s each).
inline std::vector<uint8_t> busy_xm(uint16_t channels, int patterns) {
    tracker::XmSong song;
    song.channels = channels;
    song.instruments = {instrument(tone(false, 1, 2048, 8, 0.1), true), instrument(tone(true, 2, 4096, 16, 0.0), true),
                        instrument(tone(false, 0, 8000, 40, 0.6), false),
                        instrument(tone(true, 1, 1024, 4, 0.2), false)};
    // Effect and parameter by (row + channel) % 8: continuing effects
    // between the notes keep the player busy on every tick.
    const uint8_t effects[8][2] = {{0x0, 0x37}, {0x4, 0x46}, {0xA, 0x0F}, {0x1, 0x02},
                                   {0x7, 0x34}, {0x8, 0x40}, {0x3, 0x10}, {0x6, 0x01}};
    song.patterns.clear();
    song.orders.clear();
    for (int p = 0; p < patterns; ++p) {
        tracker::XmPattern pattern;
        for (uint32_t row = 0; row < 64; ++row) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                tracker::XmCell cell;
                const uint32_t k = (row + ch + uint32_t(p)) % 8;
                cell.effect = effects[k][0];
                cell.param = effects[k][1];
                if ((row + ch) % 4 == 0) {
                    cell.note = uint8_t(25 + (row * 7 + ch * 5 + uint32_t(p) * 3) % 48);
                    cell.instrument = uint8_t(1 + (ch + row / 16) % 4);
                    cell.volume = uint8_t(0x10 + (row * 3 + ch) % 0x40);
                } else if (row % 3 == 0) {
                    cell.volume = 0x60 | 0x02;  // volume column: slide down
                }
                pattern.at(row, ch, cell);
            }
        }
        song.patterns.push_back(pattern);
        song.orders.push_back(uint8_t(p));
    }
    return song.build();
}

}  // namespace bench_song
