// The front ends' real costs: the screen image (changed and unchanged),
// each recorder per second of show, the window's frame path, and the
// player's tick for the embedded song and a busy 32-channel one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/song/bench_song.h"
#include "formats/song_import.h"
#include "host/front/av_timing.h"
#include "host/front/media_module.h"
#include "host/front/record_session.h"
#include "host/front/screen_change.h"
#include "host/song/song_run.h"
#include "machine/pc_internal.h"
#include "platform/platform.h"
#include "slideshow/slideshow.h"

namespace {

constexpr double kPitHz = 315000000.0 / 264;

// A PC in mode 13h with a picture in video memory, outside any run.
std::unique_ptr<pc::Pc, void (*)(pc::Pc*)> picture_pc() {
    auto machine = pc::pc_create(pc::Config{});
    pc::vga_set_mode(machine->vga, false);
    uint8_t* vram = machine->mem.low.get() + pc::kVideoMemoryAddress;
    for (int i = 0; i < pc::kScreenBytes; ++i) vram[i] = static_cast<uint8_t>(i * 7 + i / 320);
    return machine;
}

// What a frame sink pays for the image at a retrace: an unchanged screen
// is one comparison of video memory; a changed one also builds the RGB.
void BM_ScreenImage(benchmark::State& state) {
    const bool changed = state.range(0) != 0;
    auto machine = picture_pc();
    pc::Frame frame;
    frame.source = machine.get();
    uint8_t* vram = machine->mem.low.get() + pc::kVideoMemoryAddress;
    uint8_t pixel = 0;
    for (auto _ : state) {
        if (changed) vram[31999] = ++pixel;
        benchmark::DoNotOptimize(pc::frame_rgb(frame));
    }
}
BENCHMARK(BM_ScreenImage)->ArgName("changed")->Arg(0)->Arg(1);

// The window's frame path without the display: the change test, and the
// image only when it changed (what on_frame does before presenting).
void BM_WindowFramePathNoDisplay(benchmark::State& state) {
    const bool changed = state.range(0) != 0;
    auto machine = picture_pc();
    pc::Frame frame;
    frame.source = machine.get();
    front::ScreenChange shown;
    uint8_t* vram = machine->mem.low.get() + pc::kVideoMemoryAddress;
    uint8_t pixel = 0;
    for (auto _ : state) {
        if (changed) vram[100] = ++pixel;
        if (front::screen_changed(shown, frame)) benchmark::DoNotOptimize(front::screen_rgb(frame));
    }
}
BENCHMARK(BM_WindowFramePathNoDisplay)->ArgName("changed")->Arg(0)->Arg(1);

// The same with the window drawn (SDL's renderer), when there is a display:
// each iteration a changed screen, presented, then paced by the host clock
// (no sound), so the CPU column is the cost and the wall column is 1/70 s.
void BM_WindowPresent(benchmark::State& state) {
    std::string error;
    const front::MediaModule* media = front::media_module(error);
    if (!media || !std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    front::LiveOptions options;
    options.want_audio = false;
    front::LiveSession* session = media->live_open(options, error);
    if (!session) {
        state.SkipWithError(error.c_str());
        return;
    }
    // One live session on a PC that shows a changing picture: each
    // iteration is one retrace with a changed screen, drawn.
    auto machine = picture_pc();
    media->live_attach(*session, *machine);
    pc::Frame frame;
    frame.source = machine.get();
    uint8_t* vram = machine->mem.low.get() + pc::kVideoMemoryAddress;
    uint8_t pixel = 0;
    for (auto _ : state) {
        vram[100] = ++pixel;
        frame.clock += 17025;
        machine->frame_sink(frame);
    }
    media->live_close(session);
}
BENCHMARK(BM_WindowPresent)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The whole show recorded in process: wall time per second of show.
void BM_RecordShow(benchmark::State& state, const char* extension) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_record_" + std::to_string(getpid()) + extension)).string();
    pc::RunResult result;
    for (auto _ : state) {
        auto machine = pc::pc_create(pc::Config{});
        std::string error;
        front::RecordSessionPtr session = front::record_session_open({path, "", 960, 720, true, false}, error);
        if (!session) {
            state.SkipWithError(error.c_str());
            return;
        }
        pc::pc_attach_frame_sink(*machine, [&](const pc::Frame& f) { front::record_session_frame(*session, f); });
        pc::pc_attach_audio_sink(*machine, [&](const pc::AudioBlock& b) { front::record_session_audio(*session, b); });
        result = pc::pc_run(*machine, slideshow_main);
        if (!front::record_session_finish(*session, result.clock, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove(path);
    const double show_s = double(result.clock) / kPitHz;
    state.counters["show_s"] = show_s;
    state.counters["speed_x"] = benchmark::Counter(show_s, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_RecordShow, wav, ".wav")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_RecordShow, flac, ".flac")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RecordShow, mp4, ".mp4")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RecordShow, mkv, ".mkv")->Unit(benchmark::kMillisecond)->Iterations(1);

// The player's tick with everything it drives (the timer interrupt, the
// GF1 register writes), the card stepping its voices but mixing nothing:
// time per tick over a whole pass of the song.
void run_ticks(benchmark::State& state, const std::vector<uint8_t>& module) {
    uint64_t ticks = 0;
    for (auto _ : state) {
        host::SongRunCallbacks callbacks;
        const host::SongRunResult r = host::song_run(module, host::SongRunSettings{}, callbacks);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        ticks += r.ticks;
    }
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
}

void BM_PlayerTickEmbeddedSong(benchmark::State& state) {
    std::ifstream in(SOURCE_DIR "/assets/song.mxm", std::ios::binary);
    const std::vector<uint8_t> song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run_ticks(state, song);
}
BENCHMARK(BM_PlayerTickEmbeddedSong)->Unit(benchmark::kMillisecond);

void BM_PlayerTickBusy32Channels(benchmark::State& state) {
    const std::vector<uint8_t> xm = bench_song::busy_xm(32, 4);
    const formats::ImportResult imported = formats::import_song(xm.data(), xm.size());
    if (!imported.ok) {
        state.SkipWithError(imported.fault.c_str());
        return;
    }
    run_ticks(state, imported.module);
}
BENCHMARK(BM_PlayerTickBusy32Channels)->Unit(benchmark::kMillisecond);

// A whole song with the card's sound collected, as a render has it but
// without rate conversion: the card's mixing inside a real run (the
// player's port traffic between its frames), in voice-frames a second
// (frames times the song's channels). 0 channels: the embedded song.
void BM_SongWithSound(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    std::vector<uint8_t> module;
    if (channels == 0) {
        std::ifstream in(SOURCE_DIR "/assets/song.mxm", std::ios::binary);
        module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        const std::vector<uint8_t> xm = bench_song::busy_xm(static_cast<uint16_t>(channels), 4);
        const formats::ImportResult imported = formats::import_song(xm.data(), xm.size());
        if (!imported.ok) {
            state.SkipWithError(imported.fault.c_str());
            return;
        }
        module = imported.module;
    }
    double voice_frames = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        host::SongRunCallbacks callbacks;
        size_t frames = 0;
        callbacks.audio = [&](const int16_t* samples, size_t count, uint32_t) {
            frames += count;
            checksum += samples[2 * count - 1];
        };
        const host::SongRunResult r = host::song_run(module, host::SongRunSettings{}, callbacks);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        voice_frames += static_cast<double>(frames) * r.channel_count;
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["voice_frames_per_s"] = benchmark::Counter(voice_frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SongWithSound)->ArgName("channels")->Arg(0)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
