// The GF1 synthesizer card: its registers, voices, DRAM and output timing.
// The whole state is open here so that tests can look inside.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "machine/gus_slot.h"
#include "machine/zeroed_bytes.h"

namespace pc {

// Port offsets from the card's base.
constexpr uint16_t kGusPortMixControl = 0x000;     // write: line in/out, latches
constexpr uint16_t kGusPortVoiceSelect = 0x102;    // voice the voice registers address
constexpr uint16_t kGusPortRegisterSelect = 0x103; // register of the next data access
constexpr uint16_t kGusPortDataLow = 0x104;        // 16-bit data, or its low byte
constexpr uint16_t kGusPortDataHigh = 0x105;       // high byte; 8-bit registers
constexpr uint16_t kGusPortDram = 0x107;           // DRAM byte at the 0x43/0x44 address

// Voice registers (write number; read at number | kGusRegRead).
constexpr uint8_t kGusRegVoiceControl = 0x00;  // 8: mode and stop bits
constexpr uint8_t kGusRegFrequency = 0x01;     // 16: step, bits 15..1
constexpr uint8_t kGusRegStartHigh = 0x02;     // 16: loop start bits 19..7
constexpr uint8_t kGusRegStartLow = 0x03;      // 16: loop start bits 6..0 + 4 fraction bits
constexpr uint8_t kGusRegEndHigh = 0x04;       // 16: loop end bits 19..7
constexpr uint8_t kGusRegEndLow = 0x05;        // 16: loop end bits 6..0 + 4 fraction bits
constexpr uint8_t kGusRegRampRate = 0x06;      // 8: increment and update interval
constexpr uint8_t kGusRegRampStart = 0x07;     // 8: lower ramp bound, top 8 of 12 bits
constexpr uint8_t kGusRegRampEnd = 0x08;       // 8: upper ramp bound, top 8 of 12 bits
constexpr uint8_t kGusRegVolume = 0x09;        // 16: log volume, bits 15..4
constexpr uint8_t kGusRegPositionHigh = 0x0A;  // 16: position bits 19..7
constexpr uint8_t kGusRegPositionLow = 0x0B;   // 16: position bits 6..0 + 9 fraction bits
constexpr uint8_t kGusRegPan = 0x0C;           // 8: 0 (left) .. 15 (right)
constexpr uint8_t kGusRegRampControl = 0x0D;   // 8: ramp mode and stop bits
constexpr uint8_t kGusRegActiveVoices = 0x0E;  // 8: active voices - 1 in bits 4..0
// Global registers (read and written at their own number).
constexpr uint8_t kGusRegDramLow = 0x43;       // 16: DRAM address bits 15..0
constexpr uint8_t kGusRegDramHigh = 0x44;      // 8: DRAM address bits 19..16
constexpr uint8_t kGusRegReset = 0x4C;         // 8: run, DAC, master IRQ
constexpr uint8_t kGusRegRead = 0x80;          // OR-ed into a voice register to read it

// Voice control (0x00) bits.
constexpr uint8_t kGusVoiceStopped = 0x01;     // the voice has stopped (read)
constexpr uint8_t kGusVoiceStop = 0x02;        // host request: stop
constexpr uint8_t kGusVoice16Bit = 0x04;       // 16-bit sample data
constexpr uint8_t kGusVoiceLoop = 0x08;        // loop between start and end
constexpr uint8_t kGusVoiceBidi = 0x10;        // reflect at the bounds instead of wrapping
constexpr uint8_t kGusVoiceIrqEnable = 0x20;   // wave IRQ enable (no IRQ line modelled)
constexpr uint8_t kGusVoiceBackward = 0x40;    // direction: 1 = towards start
constexpr uint8_t kGusVoiceIrqPending = 0x80;  // IRQ pending (read only, never set here)
// Ramp control (0x0D) bits; stopped/stop/loop/bidi/direction as above.
constexpr uint8_t kGusRampStopped = 0x01;      // the ramp has stopped (read)
constexpr uint8_t kGusRampStop = 0x02;         // host request: stop
constexpr uint8_t kGusRampRollover = 0x04;     // acts on the voice; stored only
constexpr uint8_t kGusRampLoop = 0x08;         // loop between ramp start and end
constexpr uint8_t kGusRampBidi = 0x10;         // reflect at the bounds
constexpr uint8_t kGusRampDown = 0x40;         // direction: 1 = towards ramp start
// Reset (0x4C) bits.
constexpr uint8_t kGusResetRun = 0x01;         // 0 holds the chip in reset
constexpr uint8_t kGusResetDac = 0x02;         // DAC output on
constexpr uint8_t kGusResetIrq = 0x04;         // master IRQ enable (stored only)
// Mix control (base + 0x000) bits.
constexpr uint8_t kGusMixLineInOff = 0x01;     // line input off
constexpr uint8_t kGusMixLineOutOff = 0x02;    // line output off: silence
constexpr uint8_t kGusMixLatches = 0x08;       // latches on

constexpr int kGusVoiceCount = 32;
constexpr uint32_t kGusMinActiveVoices = 14;
constexpr uint32_t kGusDramBytes = 1u << 20;
constexpr uint32_t kGusPosMask = (1u << 29) - 1;   // 20.9 positions wrap at 2^20 samples
constexpr uint32_t kGusBoundMask = kGusPosMask & ~0x1Fu;  // start/end keep 4 fraction bits

// A vector's allocator that leaves new elements uninitialised: the mixer
// writes every frame it reserves, so zeroing them first is wasted.
template <typename T>
struct GusUninitialised : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = GusUninitialised<U>;
    };
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// One voice: sample stepping, volume with its ramp, pan.
struct GusVoice {
    uint8_t control = kGusVoiceStopped | kGusVoiceStop;  // 0x00, bit 7 never set
    uint16_t frequency = 0;        // 0x01 as written; step_frac9 = frequency >> 1
    uint32_t start_frac9 = 0;      // 20.9 loop start, low 5 bits zero
    uint32_t end_frac9 = 0;        // 20.9 loop end, low 5 bits zero
    uint32_t pos_frac9 = 0;        // 20.9 current position
    uint16_t volume12 = 0;         // 0..0xFFF: exponent bits 11..8, mantissa 7..0
    uint8_t ramp_rate = 0;         // 0x06: increment bits 5..0, interval bits 7..6
    uint8_t ramp_start = 0;        // 0x07: lower bound / 16 (12-bit units)
    uint8_t ramp_end = 0;          // 0x08: upper bound / 16
    uint8_t ramp_control = kGusRampStopped | kGusRampStop;  // 0x0D
    uint16_t ramp_wait_frames = 0; // frames since the ramp's last update
    uint8_t pan = 7;               // 0..15
};

// The still voices' sum from a backlog frame on, up to the next span's.
struct GusStillSpan {
    int from = 0;
    int32_t left = 0;
    int32_t right = 0;
};

// What a voice is to the backlog.
enum class GusVoiceGroup : uint8_t {
    idle,    // not processed: beyond the active voices
    still,   // frozen, its output in the still sum
    silent,  // frozen and not heard (muted, or no sink)
    moving,  // stepped, and mixed unless muted, on its own up to its mark
};

// Frames the backlog holds at most.
constexpr int kGusBacklogFrames = 4096;

// A frozen voice's share of the still sum as last worked out, and what it
// was worked out from: most voices stay frozen from one regrouping to the
// next.
struct GusStillShare {
    bool known = false;
    uint8_t control = 0;
    uint8_t pan = 0;
    uint16_t volume12 = 0;
    uint32_t pos_frac9 = 0;
    uint64_t dram_writes = 0;  // the card's count of DRAM writes then
    int32_t left = 0;
    int32_t right = 0;
    uint32_t watch_low = 0;    // the DRAM bytes it reads
    uint32_t watch_high = 0;
};

struct GusCard {
    std::array<GusVoice, kGusVoiceCount> voices{};
    ZeroedBytes dram{kGusDramBytes};  // untouched pages cost nothing until written

    // Host-side selections and latches.
    uint8_t voice_select = 0;      // 0..31
    uint8_t register_select = 0;   // as written to base + 0x103
    uint8_t data_low_latch = 0;    // low byte written at base + 0x104
    uint8_t mix_control = kGusMixLatches;
    uint8_t reset = kGusResetRun | kGusResetDac | kGusResetIrq;
    uint8_t active_voices_reg = 0xC0 | (kGusMinActiveVoices - 1);  // 0x0E as written
    uint32_t dram_address = 0;     // 20 bits from 0x43/0x44
    uint64_t dram_writes = 0;      // bytes written at the DRAM port, ever

    // Output timing: frame k (from 1) of the current stretch is due at
    // base_clock + ceil(k * active_voices * 3125 / 1617).
    uint32_t active_voices = kGusMinActiveVoices;  // 14..32
    Clock base_clock = 0;
    int64_t stretch_frames = 0;    // frames due since base_clock, counted at the last access
    Clock next_due_clock = 0;      // when frame stretch_frames + 1 is due
    Clock last_due_clock = 0;      // when the last frame rendered was due

    // Rendered frames not yet handed to the sink: interleaved left/right.
    std::vector<int16_t, GusUninitialised<int16_t>> pending;
    AudioSink sink;

    // Frames due but not yet rendered: the backlog. A voice is mixed
    // (or only stepped, when nothing listens) up to its own mark when one
    // of its registers changes what it does; reads see its state worked
    // out from the mark. The whole backlog is mixed when the sink is due
    // its frames, or when a change reaches every voice.
    int64_t rendered_frames = 0;   // of the stretch: in `pending`, or passed without a sink
    int backlog_filled = 0;        // backlog frames whose still sum is set down in still_spans
    std::array<int, kGusVoiceCount> voice_marks{};  // backlog frames each voice has done
    // Backlog frame through which a voice's control bits hold as stored (no
    // bound met), or -1 where not yet worked out: a driver polls them.
    std::array<int, kGusVoiceCount> controls_steady{};
    std::array<GusVoiceGroup, kGusVoiceCount> groups{};
    // The moving voices' sum, interleaved left/right: zero outside the
    // backlog's frames mixed; the still sum is added as it is packed.
    std::vector<int32_t, GusUninitialised<int32_t>> backlog_mix;
    std::vector<GusStillSpan> still_spans;  // from frame 0 to backlog_filled
    bool regroup = false;          // the groups go stale at the backlog's end

    // Voices that are frozen in both stepping and ramp put out a constant;
    // their sum is cached until something touches them.
    bool still_valid = false;      // the groups below hold for the backlog
    int32_t still_left = 0;
    int32_t still_right = 0;
    std::array<GusStillShare, kGusVoiceCount> still_shares{};
    std::array<uint8_t, kGusVoiceCount> moving{};  // numbers of the voices to step
    int moving_count = 0;
    // DRAM bytes the heard voices read: all where one of them moves, else
    // those between the two addresses (none where low > high).
    bool dram_watch_all = false;
    uint32_t dram_watch_low = 0;
    uint32_t dram_watch_high = 0;
    uint32_t muted_voices = 0;     // bit n: voice n steps but is not heard

    // Mixing on a thread of its own (gus_mix_beside.h), or null: here.
    // Its output frames are counted here, not kept in `pending`.
    struct GusMixBeside* beside = nullptr;
    int64_t beside_pending_frames = 0;
};

// gus_time: frame timing.
Clock gus_frame_due_clock(const GusCard& card, int64_t frame);
void gus_rebase(GusCard& card, Clock now);
// Counts the frames due up to now; renders only those that cannot wait.
void gus_catch_up(GusCard& card, Clock now);
// Renders every frame counted so far into `pending`.
void gus_render_due(GusCard& card);
void gus_hand_over(GusCard& card);
// Gathered frames handed to a sink as one block (to none, without one),
// and the gathering emptied.
void gus_give_frames(const AudioSink& sink, std::vector<int16_t, GusUninitialised<int16_t>>& frames,
                     uint32_t active_voices, Clock end_clock);
// Frames rendered and not yet handed over.
int64_t gus_pending_frames(const GusCard& card);

// gus_backlog: the backlog of frames due but not rendered.
int gus_backlog_frames(const GusCard& card);
// Brings one voice up to the frames due, before a write that changes it.
void gus_backlog_reach_voice(GusCard& card, uint32_t number);
// A voice's state at the frames due, without rendering anything: what
// its registers read.
GusVoice gus_voice_now(const GusCard& card, uint32_t number);
// Whether a DRAM byte written now could change a frame heard.
bool gus_backlog_hears_dram(GusCard& card, uint32_t address);
// Renders the backlog's frames into `pending` (none without a sink), the
// voices stepped to them.
void gus_backlog_render(GusCard& card);

// gus_registers: register file and port decode.
void gus_write_register(GusCard& card, uint8_t reg, uint16_t value, Clock now);
uint16_t gus_read_register(GusCard& card, uint8_t reg);
bool gus_register_is_16bit(uint8_t reg);

// Stepping and ramps, per voice and frame: gus_voice.h, gus_ramp.h.

// gus_mix: gain, pan and one voice's frames.
int32_t gus_apply_gain(int32_t sample, int volume12);
void gus_voice_levels(const GusVoice& voice, int32_t sample, int32_t& left, int32_t& right);
// Frames of one voice added to interleaved accumulators, the voice stepped.
void gus_mix_voice(GusVoice& voice, const uint8_t* dram, int32_t* mix, int frames);
// Frames of one voice stepped with nothing mixed.
void gus_advance_voice(GusVoice& voice, int frames);
// Accumulators with the still sum of each span added, saturated into
// output samples (2 per frame), and left at zero.
void gus_pack_spans(int32_t* mix, int16_t* out, int frames, const std::vector<GusStillSpan>& spans);
// The still sum from frame `from` on, where it differs from the last span's.
void gus_add_still_span(std::vector<GusStillSpan>& spans, int from, int32_t left, int32_t right);
int16_t gus_saturate(int32_t sum);
// Interleaved frames all set to one pair of values.
void gus_fill_frames(int32_t* out, int frames, int32_t left, int32_t right);
void gus_fill_frames(int16_t* out, int frames, int16_t left, int16_t right);

}  // namespace pc
