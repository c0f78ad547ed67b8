// The whole show on the software PC, headless and as fast as the host can:
// without sinks, and with the card's output collected as a recorder would.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "machine/pc.h"
#include "slideshow/pcx.h"
#include "slideshow/slideshow.h"

namespace {

constexpr double kPitHz = 315000000.0 / 264;

void report(benchmark::State& state, const pc::RunResult& result, int64_t frames) {
    if (result.exit_code != 0) state.SkipWithError("the show did not end with exit code 0");
    state.counters["show_s"] = double(result.clock) / kPitHz;
    state.counters["audio_frames"] = double(frames);
    // Virtual seconds per host second.
    state.counters["speed_x"] = benchmark::Counter(double(result.clock) / kPitHz, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WholeShowHeadless(benchmark::State& state) {
    pc::RunResult result;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = pc::pc_create(pc::Config{});
        state.ResumeTiming();
        result = pc::pc_run(*machine, slideshow_main);
    }
    report(state, result, 0);
}
BENCHMARK(BM_WholeShowHeadless)->Unit(benchmark::kMillisecond);

void BM_WholeShowWithAudio(benchmark::State& state) {
    pc::RunResult result;
    int64_t frames = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = pc::pc_create(pc::Config{});
        frames = 0;
        pc::pc_attach_audio_sink(*machine, [&](const pc::AudioBlock& block) {
            frames += int64_t(block.frames);
            for (size_t i = 0; i < 2 * block.frames; ++i) checksum += block.samples[i];
        });
        state.ResumeTiming();
        result = pc::pc_run(*machine, slideshow_main);
    }
    benchmark::DoNotOptimize(checksum);
    report(state, result, frames);
}
BENCHMARK(BM_WholeShowWithAudio)->Unit(benchmark::kMillisecond);

// The run-length decoding of every picture the show carries, as it shows them.
void BM_DecodeThePictures(benchmark::State& state) {
    std::vector<uint8_t> buffer(0x10000);
    int64_t pixels = 0;
    for (auto _ : state) {
        for (uint8_t* picture : PictureTable) {
            pcx_decode(picture, buffer.data());
            pixels += int64_t(picture_width) * picture_height;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["pixels_per_s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeThePictures)->Unit(benchmark::kMicrosecond);

}  // namespace
