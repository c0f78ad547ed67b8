// Valid-looking songs built to cost their reader or the show as much as a
// small file can: shared by the tests and the fuzzers' seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/formats/tracker_builders.h"
#include "tests/support/module_builder.h"

namespace hostile {

// A song of one 256-row pattern, each row held 16 times at speed 255 and
// 32 BPM: some 20 days of virtual time, so that only a limit or a signal
// ends the show (headless, even the PC needs most of a minute for it).
inline std::vector<uint8_t> endless_module() {
    using namespace module_builder;
    ModuleBuilder b;
    b.header.channel_count = 1;
    b.header.initial_speed = 255;
    b.header.initial_bpm = 32;
    b.orders({0});
    Pattern p(256);
    for (uint32_t row = 0; row < p.rows; ++row) p.at(row, {{0, 0, 0, 0, 0x32, 0x0F}});  // EEF: pattern delay 15
    b.pattern(0, p);
    return b.build();
}

constexpr size_t kXmInstrumentSamplesOffset = 27;      // u16 in the instrument header
constexpr size_t kXmSampleHeaderSizeOffset = 29;       // u32 in the instrument header
constexpr uint16_t kXmMostSamples = 0xFFFF;

// One instrument of 65,535 samples whose headers overlap one byte apart,
// each claiming a length of 0xFFFFFFFF bytes; `file_bytes` long in all.
inline std::vector<uint8_t> xm_overlapping_headers(size_t file_bytes) {
    tracker::XmSong song;
    song.channels = 1;
    const size_t instrument_at = song.build().size();
    tracker::XmSample sample;
    sample.frames.assign(1, 0);
    song.instruments = {tracker::xm_instrument(sample)};
    std::vector<uint8_t> bytes = song.build();
    bytes[instrument_at + kXmInstrumentSamplesOffset] = kXmMostSamples & 0xFF;
    bytes[instrument_at + kXmInstrumentSamplesOffset + 1] = kXmMostSamples >> 8;
    bytes[instrument_at + kXmSampleHeaderSizeOffset] = 1;
    for (size_t i = 1; i < 4; ++i) bytes[instrument_at + kXmSampleHeaderSizeOffset + i] = 0;
    bytes.resize(file_bytes, 0xFF);
    return bytes;
}

// The slowest tempo there is (speed 255, 1 BPM: 637 s a row) and every
// pattern ending in a break to row 2, so that row 0 never comes again
// after the first pattern.
inline std::vector<uint8_t> xm_never_row_0() {
    tracker::XmSample sample;
    sample.frames.assign(64, 2000);
    sample.loop_type = 1;
    sample.loop_length = 64;
    tracker::XmSong song;
    song.channels = 2;
    song.speed = 255;
    song.bpm = 1;
    song.orders = {0, 1};
    tracker::XmPattern a, b;
    a.rows = b.rows = 4;
    constexpr uint8_t kPatternBreak = 0x0D;
    a.at(0, 0, {49, 1, 0, 0, 0}).at(3, 1, {0, 0, 0, kPatternBreak, 0x02});
    b.at(2, 0, {52, 1, 0, 0, 0}).at(3, 1, {0, 0, 0, kPatternBreak, 0x02});
    song.patterns = {a, b};
    song.instruments = {tracker::xm_instrument(sample)};
    return song.build();
}

// A song whose one sample is `frames` 16-bit frames long: a large file
// that is nothing but legal.
inline std::vector<uint8_t> xm_long_sample(size_t frames) {
    tracker::XmSample sample;
    sample.sixteen_bit = true;
    sample.frames.resize(frames);
    for (size_t i = 0; i < frames; ++i) sample.frames[i] = int16_t((i * 37) % 4000 - 2000);
    tracker::XmSong song;
    song.channels = 1;
    song.patterns[0].at(0, 0, {49, 1, 0, 0, 0});
    song.instruments = {tracker::xm_instrument(sample)};
    return song.build();
}

}  // namespace hostile
