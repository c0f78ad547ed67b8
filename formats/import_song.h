// A song read from another tracker format, already in MXM terms (notes,
// effect numbers, volume bytes, panning, relative pitch), but with envelopes
// as point positions and samples as plain frames: what the MXM writer lays
// out for the card.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/mxm_format.h"

namespace formats {

// The most sample frames a song may bring to an import, checked before any
// allocation: 32 MB of frames, 32 times the card, which fitting can still bring down.
constexpr uint64_t kMaxSampleFrames = uint64_t{16} << 20;

struct SongCell {
    uint8_t note = 0;        // 0 none, 1..96, 97 key off
    uint8_t instrument = 0;  // 0 none, 1..128
    uint8_t volume = 0;      // MXM volume-column byte
    uint8_t effect = 0;      // MXM effect number (0x24 + x for Ex)
    uint8_t param = 0;

    bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
};

struct SongPattern {
    uint32_t rows = 64;
    std::vector<SongCell> cells;  // rows x channel_count, row-major

    SongCell& at(uint32_t row, uint32_t channel, uint32_t channels) { return cells[size_t(row) * channels + channel]; }
};

// Points at tick positions, as trackers keep them.
struct EnvelopePointAt {
    uint16_t tick = 0;
    uint8_t value = 0;  // 0..64
};

struct SongEnvelope {
    bool enabled = false;
    bool sustain_enabled = false;
    bool loop_enabled = false;
    std::vector<EnvelopePointAt> points;  // at most 12
    uint8_t sustain = 0;
    uint8_t loop_start = 0;
    uint8_t loop_end = 0;
};

enum class LoopKind { none, forward, pingpong };

struct SongSample {
    bool sixteen_bit = false;
    std::vector<int16_t> frames;  // 8-bit samples keep their values in -128..127
    LoopKind loop = LoopKind::none;
    uint32_t loop_start = 0;      // frames
    uint32_t loop_length = 0;     // frames
    uint8_t volume = 64;          // 0..64
    uint8_t panning = 128;        // 0..255
    int16_t relative_pitch = 0;   // 1/256 semitone
    // Index, among all the song's samples in instrument order, of an earlier
    // one whose frames (and loop) this one plays; its own frames stay empty.
    // -1: its own frames.
    int32_t same_frames_as = -1;
    std::string name;
};

struct SongInstrument {
    std::array<uint8_t, kNoteCount> sample_map{};  // sample index per note; out of range plays nothing
    uint16_t fadeout = 0;
    uint8_t autovib_wave = 0;  // MXM waveform 0..3
    uint8_t autovib_sweep = 0;
    uint8_t autovib_depth = 0;
    uint8_t autovib_rate = 0;
    SongEnvelope volume_envelope;
    SongEnvelope panning_envelope;
    std::vector<SongSample> samples;
    std::string name;
};

struct Song {
    std::string title;
    uint32_t channel_count = 4;
    std::vector<uint8_t> orders;  // 1..256 pattern numbers
    uint32_t restart_order = 0;
    uint8_t initial_speed = 6;
    uint8_t initial_bpm = 125;
    bool linear = false;        // linear frequency mode, else period mode
    bool keep_panning = false;  // new notes keep the channel's panning
    std::array<uint8_t, kMaxChannels> initial_panning{};
    int32_t min_pitch = 0;
    int32_t max_pitch = 0;
    std::vector<SongPattern> patterns;        // by pattern number
    std::vector<SongInstrument> instruments;  // instrument n at index n - 1
};

}  // namespace formats
