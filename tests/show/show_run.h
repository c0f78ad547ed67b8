// The whole show run on a fresh PC, with what the tests look at collected
// on the way: the timer interrupts after the hook, every frame classified
// against the pictures, the card's output, per-tick channel values, and a
// hash of the trace.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/pc.h"

namespace show_test {

constexpr int kPictures = 19;
constexpr double kPitHz = 315000000.0 / 264;
constexpr double kOutputHz = 617400.0 / 14;  // 4 channels: the card runs 14 voices

// Labels of a frame: a picture index, or one of these.
constexpr int kUniformFrame = -1;  // every pixel the same colour (cleared screen)
constexpr int kOtherFrame = -2;    // none of the pictures, not uniform

struct FrameInfo {
    pc::Clock clock = 0;         // retrace start
    int label = kOtherFrame;
    std::array<uint8_t, 3> first_pixel{};  // DAC colour (6-bit) of the top left pixel
    bool rgb_matches = false;    // a picture's first frame: the whole RGB screen as expected
    bool text_mode = false;
    uint8_t row = 0;             // song position at the retrace
    uint8_t order = 0;
};

// One channel's values as the timer interrupt finds them, that is as the
// previous tick left them.
struct ChannelSnap {
    uint16_t gf1_volume = 0;
    uint8_t gf1_pan = 0;
    uint16_t gf1_frequency = 0;
    uint16_t fade_volume = 0;
    uint8_t key_on = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
};

// The card's voice as the interrupt finds it (after the previous tick's update).
struct VoiceSnap {
    uint16_t frequency = 0;
    uint8_t pan = 0;
    uint16_t volume12 = 0;
    uint8_t ramp_start = 0;
    uint8_t ramp_end = 0;
    uint8_t control = 0;
};

constexpr int kWatchedChannels = 2;

struct TickSnap {
    pc::Clock irq_clock = 0;
    uint32_t active_voices = 0;  // as the player counts them for the frequency words
    std::array<ChannelSnap, kWatchedChannels> channels{};
    std::array<VoiceSnap, kWatchedChannels> voices{};
};

struct ShowRun {
    pc::RunResult result;
    uint64_t trace_hash = 0;
    uint64_t trace_lines = 0;
    bool exit_line_last = false;     // the trace ends with "exit 0"
    pc::Clock hook_clock = 0;        // the DOS call that sets vector 8 to the player
    pc::Clock unhook_clock = 0;      // the one that gives it back
    pc::Clock hook_pit_high_clock = 0;  // the high byte of the PIT programming after the hook
    std::vector<pc::Clock> tick_irqs;   // irq 0 deliveries between hook and unhook
    std::vector<pc::Clock> isr_pit_high;  // per tick irq: clock of the ISR's PIT high byte
    std::vector<TickSnap> ticks;     // per tick irq, in order
    std::vector<FrameInfo> frames;
    std::vector<int16_t> audio;      // interleaved left/right
    pc::Clock audio_end_clock = 0;
    std::array<uint8_t, 3> last_pit_bytes{};  // the last three PIT writes (43, 40, 40)
    uint32_t pit_period_at_exit = 0;
    bool vector8_restored = false;   // vector 8 as at power-on after the run
    bool text_mode_at_exit = false;
};

struct RunOptions {
    pc::Config config;
    bool audio = false;
    bool snapshots = false;
};

ShowRun run_show(const RunOptions& options);

// The three ways the show is set up, each run once per test program (with
// audio and snapshots) and shared by the tests that read them.
enum class Setup { card, no_setting, no_card };
pc::Config setup_config(Setup setup);
const ShowRun& shared_run(Setup setup);

// Call numbers of player_tick (from 1) that decode row 0 of orders 0..19.
std::vector<uint32_t> pattern_start_calls();

// A picture's palette entry 0 as the DAC keeps it (6 bits a component).
std::array<uint8_t, 3> expected_colour0(int picture);

// Retrace length: lines 412 and 413, 1600 dots at 25.175 MHz, in PIT clocks.
constexpr double kRetraceClocks = 1600.0 * 315000000.0 / 264.0 / 25175000.0;

}  // namespace show_test
