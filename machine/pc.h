// The software PC as the host sees it: configure, attach sinks, run a
// program entry to its exit. Everything else of machine/ is internal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The master clock: PIT input clocks, 315000000 / 264 Hz exactly.
using Clock = int64_t;
constexpr int64_t kPitHzNumerator = 315000000;
constexpr int64_t kPitHzDenominator = 264;

// The card's frame spacing: 617400 / N frames a second against the PIT's
// clocks is exactly N x 3125 / 1617 clocks a frame at N active voices.
constexpr int64_t kGusClocksPerFramePerVoice = 3125;
constexpr int64_t kGusFrameDivisor = 1617;

// The clocks that `frames` card frames span at `voices` active voices,
// rounded down.
constexpr Clock gus_frames_to_clocks(int64_t frames, int64_t voices) {
    return frames * voices * kGusClocksPerFramePerVoice / kGusFrameDivisor;
}
// The whole card frames that fit in `clocks` at `voices` active voices.
constexpr int64_t gus_clocks_to_frames(Clock clocks, int64_t voices) {
    return clocks * kGusFrameDivisor / (voices * kGusClocksPerFramePerVoice);
}

struct Config {
    // DOS environment strings, in order, as "NAME=VALUE".
    std::vector<std::string> environment = {"ULTRASND=240,3,3,7,7"};
    // The card's base port; nullopt = no card in the slot.
    std::optional<uint16_t> gus_port = 0x240;
    // Size of the DPMI extended-memory arena; 0 makes every allocation fail.
    uint32_t dpmi_memory_bytes = 16u << 20;
    // Card voices left out of the output (bit n = voice n). They run as
    // ever; only their sound is not summed. For per-channel renders.
    uint32_t gus_muted_voices = 0;
};

// Sets or replaces "NAME=VALUE" in the environment (the first of that name).
void config_set_environment(Config& config, std::string_view name, std::string_view value);
// Removes every string of that name.
void config_remove_environment(Config& config, std::string_view name);
// A host ULTRASND variable: replaces the default, an empty one removes it.
void config_apply_host_ultrasnd(Config& config, const char* host_value);
// Why pc_create would refuse the configuration (empty when it is fine).
std::string config_check(const Config& config);

struct Pc;

// The screen as pc_screen_rgb and frame_rgb give it: 320 x 200, 8-bit RGB.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr size_t kScreenRgbBytes = size_t{kScreenWidth} * kScreenHeight * 3;

// One displayed frame, handed over at the start of each vertical retrace.
// The PC's frames carry no image: frame_rgb builds it when someone asks,
// so a sink that only wants the time costs nothing.
struct Frame {
    const uint8_t* rgb = nullptr;  // kScreenRgbBytes for frames made by hand; null from the PC
    int width = kScreenWidth;
    int height = kScreenHeight;
    uint64_t number = 0;           // retraces since power-on, from 0
    Clock clock = 0;               // when the retrace began
    bool text_mode = false;        // mode 3: shown as an empty text screen
    Pc* source = nullptr;          // the PC whose screen this is, during the sink call
};
using FrameSink = std::function<void(const Frame&)>;

// Stereo 16-bit frames from the card, interleaved left/right, at
// 617400 / active_voices frames per second.
struct AudioBlock {
    const int16_t* samples = nullptr;
    size_t frames = 0;
    uint32_t active_voices = 14;
    Clock end_clock = 0;           // the clock at which the last frame was due
};
using AudioSink = std::function<void(const AudioBlock&)>;

// One trace line, without its newline ("<clock> <kind> <fields>").
using TraceSink = std::function<void(std::string_view line)>;

// Exit codes of runs that did not end through DOS.
constexpr int kLimitExitCode = 124;    // the virtual-time limit passed
constexpr int kStoppedExitCode = 0;    // a sink asked to stop
constexpr int kFaultExitCode = 125;    // the program did something fatal

struct RunResult {
    int exit_code = 0;
    bool hit_limit = false;        // stopped at the virtual-time limit
    bool stopped = false;          // stopped by pc_request_stop
    bool fault = false;            // a fatal program error ended the run
    std::string error;             // what the fatal error was
    Clock clock = 0;
};

std::unique_ptr<Pc, void (*)(Pc*)> pc_create(const Config& config);
void pc_attach_frame_sink(Pc& pc, FrameSink sink);
void pc_attach_audio_sink(Pc& pc, AudioSink sink);
// Before the run: the card mixes on a thread of its own and calls the audio
// sink there, for a host that takes the sound as fast as it comes and
// waits for it (pc_wait_for_audio) before it looks at what it got.
void pc_mix_audio_beside(Pc& pc);
// Returns once the audio sink has had every block handed over so far (at
// once unless the card mixes beside). After a run, the card's thread ends
// here; a PC that runs on mixes in place.
void pc_wait_for_audio(Pc& pc);
void pc_attach_trace(Pc& pc, TraceSink sink);

// Runs a program entry until it terminates through DOS, the limit passes
// or a sink asks to stop. Binds the platform to this PC for the run.
RunResult pc_run(Pc& pc, void (*entry)(), std::optional<Clock> limit = std::nullopt);

// Asks the running program to stop at the next platform call (for sinks);
// made before a run, it stops that run at its first. Async-signal-safe.
void pc_request_stop(Pc& pc);
// Whether a stop was asked for and the run has not yet ended.
bool pc_stop_requested(const Pc& pc);

Clock pc_clock(const Pc& pc);
// When IRQ 0 was last delivered to the program (0 before the first).
Clock pc_last_irq_clock(const Pc& pc);
// The screen now, through the DAC: 320 x 200 x 3 bytes; black in text mode.
void pc_screen_rgb(const Pc& pc, uint8_t* rgb_out);
bool pc_text_mode(const Pc& pc);

// The frame's screen as 8-bit RGB (320 x 200 x 3): frame.rgb, or the PC's
// screen, built only when it changed since the last image. Valid until the
// sink returns.
const uint8_t* frame_rgb(const Frame& frame);
// For the PC's frames, a number that changes exactly when what the screen
// is made of does (video memory, the DAC, the mode), found without building
// the image.
// Frames made by hand have none (0): compare their pixels.
uint64_t frame_screen_version(const Frame& frame);

}  // namespace pc
