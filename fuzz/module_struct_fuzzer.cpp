// Modules built from the fuzzer's bytes with valid headers and layout but
// random patterns, instruments, envelopes and samples, so that most of them
// pass the bounds check and reach the player's deep paths.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_song.h"
#include "player/mxm_effects.h"
#include "tests/support/module_builder.h"

namespace {

using namespace module_builder;

// Turns the fuzzer's bytes into a module field by field and plays it through fuzz_song_play.
// make_module draws the header, then instruments, orders and patterns, with each count drawn
// before the indexes that must stay below it. The order of the draws decides what an input means,
// so moving one changes the module that a saved input yields. Once the bytes run out, ranged draws
// return their lowest value and ConsumeBool returns false, so even an empty input gives a
// one-pattern module.
constexpr int kInterrupts = 2000;
constexpr uint32_t kSampleBytes = 4096;

// Sustain and loop indexes are drawn up to the last point, and the loop end not before its start;
// 255 stands for none. With 5 points last is 4, and a loop start of 2 leaves 2 to 4 for the end.
Envelope make_envelope(FuzzedDataProvider& in, uint16_t max_ticks) {
    Envelope e;
    const int points = in.ConsumeIntegralInRange<int>(1, 12);
    for (int k = 0; k < points; ++k) {
        e.points.push_back({in.ConsumeIntegralInRange<uint16_t>(1, max_ticks), in.ConsumeIntegralInRange<uint16_t>(0, 64)});
    }
    const uint8_t last = uint8_t(points - 1);
    e.sustain = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(0, last) : 255;
    e.loop_start = in.ConsumeIntegralInRange<uint8_t>(0, last);
    e.loop_end = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(e.loop_start, last) : 255;
    return e;
}

Sample make_sample(FuzzedDataProvider& in) {
    Sample s;
    // The three positions are drawn independently, so the start may lie after the end. Each stays
    // below kSampleBytes, the length of the one block of data that all samples share.
    s.start = in.ConsumeIntegralInRange<uint32_t>(0, kSampleBytes - 1);
    s.end = in.ConsumeIntegralInRange<uint32_t>(0, kSampleBytes - 1);
    s.loop_start = in.ConsumeIntegralInRange<uint32_t>(0, kSampleBytes - 1);
    // Keeps bits 2, 3 and 4 only: 0xFF becomes 0x1C.
    s.voice_mode = uint8_t(in.ConsumeIntegral<uint8_t>() & 0x1C);
    s.default_volume = in.ConsumeIntegralInRange<uint8_t>(0, 64);
    s.default_panning = in.ConsumeIntegral<uint8_t>();
    s.relative_pitch = in.ConsumeIntegral<int16_t>();
    return s;
}

Instrument make_instrument(FuzzedDataProvider& in) {
    Instrument i;
    const int samples = in.ConsumeIntegralInRange<int>(0, 3);
    for (int k = 0; k < samples; ++k) i.samples.push_back(make_sample(in));
    // Without samples the upper bound would be -1, cast to 255, so the map is filled with 0
    // instead.
    for (uint8_t& entry : i.sample_map) entry = samples ? in.ConsumeIntegralInRange<uint8_t>(0, uint8_t(samples - 1)) : 0;
    i.fadeout = in.ConsumeIntegral<uint16_t>();
    i.autovib_wave = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    i.autovib_sweep = in.ConsumeIntegralInRange<uint8_t>(0, 127);
    i.autovib_depth = in.ConsumeIntegral<uint8_t>();
    i.autovib_rate = in.ConsumeIntegral<uint8_t>();
    if (in.ConsumeBool()) i.volume_envelope = make_envelope(in, 32767);
    if (in.ConsumeBool()) i.panning_envelope = make_envelope(in, 127);
    return i;
}

Pattern make_pattern(FuzzedDataProvider& in, uint32_t channels, uint32_t instruments) {
    Pattern p{in.ConsumeIntegralInRange<uint32_t>(1, 64)};
    // Stops early when the input is used up; p.rows keeps its drawn value and the remaining rows
    // get no cells.
    for (uint32_t row = 0; row < p.rows && in.remaining_bytes() > 0; ++row) {
        std::vector<Cell> cells;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            if (!in.ConsumeBool()) continue;
            Cell c{uint8_t(channel)};
            if (in.ConsumeBool()) {
                c.note = in.ConsumeIntegralInRange<uint8_t>(0, kNoteKeyOff);
                // Instruments are numbered from 1 in make_module, so 0 names none of them and the
                // upper bound itself is valid.
                c.instrument = in.ConsumeIntegralInRange<uint8_t>(0, uint8_t(instruments));
            }
            if (in.ConsumeBool()) c.volume = in.ConsumeIntegral<uint8_t>();
            if (in.ConsumeBool()) {
                // One branch stays among the known effects, the other takes any byte, so numbers
                // from kFxCount up reach the player too.
                c.effect = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(0, kFxCount - 1)
                                            : in.ConsumeIntegral<uint8_t>();
                c.param = in.ConsumeIntegral<uint8_t>();
            }
            cells.push_back(c);
        }
        if (!cells.empty()) p.at(row, cells);
    }
    return p;
}

std::vector<uint8_t> make_module(FuzzedDataProvider& in) {
    ModuleBuilder b;
    ModuleHeader& h = b.header;
    h.channel_count = in.ConsumeIntegralInRange<uint32_t>(1, 32);
    h.initial_speed = in.ConsumeIntegral<uint8_t>();
    // The tempo is never 0, while the speed above it may be.
    h.initial_bpm = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    h.flags = uint8_t(in.ConsumeIntegral<uint8_t>() & 0x07);
    if (in.ConsumeBool()) {
        h.min_pitch = in.ConsumeIntegral<int32_t>();
        // The lower bound is the minimum just drawn, which keeps the pair in order; the provider
        // aborts on a range whose minimum exceeds its maximum.
        h.max_pitch = in.ConsumeIntegralInRange<int32_t>(h.min_pitch, INT32_MAX);
    }
    for (uint8_t& pan : h.initial_panning) pan = in.ConsumeIntegral<uint8_t>();
    const uint32_t instruments = in.ConsumeIntegralInRange<uint32_t>(0, 6);
    for (uint32_t n = 1; n <= instruments; ++n) b.instrument(n, make_instrument(in));
    const uint32_t patterns = in.ConsumeIntegralInRange<uint32_t>(1, 6);
    std::vector<uint8_t> orders(in.ConsumeIntegralInRange<size_t>(1, 12));
    for (uint8_t& order : orders) order = in.ConsumeIntegralInRange<uint8_t>(0, uint8_t(patterns - 1));
    b.orders(orders);
    // Must follow b.orders, as nothing else here sets order_count. The list has at least one
    // entry; a count of 0 would make the subtraction wrap.
    h.restart_order = in.ConsumeIntegralInRange<uint32_t>(0, h.order_count - 1);
    for (uint32_t p = 0; p < patterns; ++p) b.pattern(p, make_pattern(in, h.channel_count, instruments));
    // A sawtooth of a chosen step: the sound's content matters little, its
    // bytes would eat the input that steers everything else.
    const uint8_t step = in.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> data8(kSampleBytes);
    // The cast wraps at 256: with step 3, byte 85 is 255 and byte 86 is 2. Step 0 gives all zeros.
    for (uint32_t i = 0; i < kSampleBytes; ++i) data8[i] = uint8_t(i * step);
    b.sample_data8(data8);
    return b.build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::vector<uint8_t> module = make_module(in);
    // The result is ignored because a refused module is a valid outcome; fuzz_song_play itself
    // traps on a fault or a differing verdict.
    fuzz_song_play(module.data(), module.size(), kInterrupts);
    return 0;
}
