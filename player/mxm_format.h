// The MXM module format: header, instruments, envelopes, samples. All
// fields little-endian and unaligned, so the records are byte-packed.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct EnvelopePoint {
    uint16_t ticks;   // length of the segment to the next point
    uint16_t value;   // low byte used: volume 0..64, panning 0..64
};

struct SampleHeader {
    uint8_t start[3];        // card address of the first frame
    uint8_t loop_start[3];
    uint8_t end[3];
    uint8_t voice_mode;      // GF1 voice-control bits 2 (16-bit), 3 (loop), 4 (bidirectional)
    uint8_t default_volume;  // 0..64
    uint8_t default_panning; // 0..255
    int16_t relative_pitch;  // 1/256 semitone, positive = higher
    uint16_t reserved;
};

struct InstrumentRecord {
    uint32_t sample_count;
    uint8_t sample_map[96];
    uint16_t fadeout;
    uint8_t autovib_wave;
    uint8_t autovib_sweep;
    uint8_t autovib_depth;
    uint8_t autovib_rate;
    uint8_t vol_env_count;
    uint8_t vol_env_sustain;
    uint8_t vol_env_loop_start;
    uint8_t vol_env_loop_end;
    EnvelopePoint vol_env_points[12];
    uint8_t pan_env_count;
    uint8_t pan_env_sustain;
    uint8_t pan_env_loop_start;
    uint8_t pan_env_loop_end;
    EnvelopePoint pan_env_points[12];
    uint8_t reserved[46];
    // sample_count SampleHeaders follow at 0x100: see instrument_samples().
};

// The header fields ahead of the offset tables (0x000..0x14F), shared by the
// stored header and the player's relocated copy.
struct ModuleHeaderFields {
    char magic[4];                 // "MXM", 0
    uint32_t order_count;          // 1..256
    uint32_t restart_order;
    uint32_t channel_count;        // 1..32
    uint32_t pattern_count;
    uint32_t instrument_count;
    uint8_t initial_speed;
    uint8_t initial_bpm;
    uint8_t flags;                 // bit 0 linear mode, bit 1 keep panning, bit 2 delta-coded
    uint8_t reserved;
    uint32_t sample_data_offset;
    uint32_t sample8_bytes;
    uint32_t sample16_count;
    int32_t min_pitch;
    int32_t max_pitch;
    uint8_t initial_panning[32];
    uint8_t order_list[256];
};

// The header as stored at offset 0 of a module.
struct ModuleHeader : ModuleHeaderFields {
    uint32_t instrument_offsets[128];  // entry i: instrument i+1, 0 = none
    uint32_t pattern_offsets[256];     // entry p: pattern p, 0 = none
};

// The player's copy, its 384 offsets turned into addresses (module + offset).
struct LoadedHeader : ModuleHeaderFields {
    uint8_t* instrument_offsets[128];
    uint8_t* pattern_offsets[256];
};

#pragma pack(pop)

static_assert(sizeof(EnvelopePoint) == 4);
static_assert(sizeof(SampleHeader) == 16);
static_assert(sizeof(InstrumentRecord) == 0x100);
static_assert(sizeof(ModuleHeaderFields) == 0x150);
static_assert(sizeof(ModuleHeader) == 0x750);

constexpr uint8_t kFlagLinear = 0x01;
constexpr uint8_t kFlagKeepPanning = 0x02;
constexpr uint8_t kFlagDelta = 0x04;

// A pattern: its row count (u32), then per row its entries and a zero byte.
// An entry is a flags byte, the channel in its low five bits and the parts
// that follow (in this order) in its top three.
constexpr uint8_t kRowEnd = 0;
constexpr uint8_t kEntryChannelMask = 0x1F;
constexpr uint8_t kEntryNote = 0x20;    // note and instrument bytes follow
constexpr uint8_t kEntryVolume = 0x40;  // volume byte follows
constexpr uint8_t kEntryEffect = 0x80;  // effect and parameter bytes follow

// Notes 1..96 (0 = none), then key off.
constexpr uint8_t kNoteCount = 96;
constexpr uint8_t kNoteKeyOff = 97;

// What a module may hold.
constexpr uint32_t kMaxOrders = 256;
constexpr uint32_t kMaxChannels = 32;
constexpr uint32_t kMaxPatterns = 256;
constexpr uint32_t kMaxInstruments = 128;         // the slots of instrument_offsets
constexpr uint32_t kMaxEnvelopePoints = 12;
constexpr uint32_t kMaxVolumeSegmentTicks = 32767;
constexpr uint32_t kMaxPanningSegmentTicks = 127;
constexpr uint8_t kMaxEnvelopeValue = 64;
constexpr uint8_t kMaxAutovibWave = 3;
constexpr uint8_t kMaxAutovibSweep = 127;
static_assert(sizeof InstrumentRecord::vol_env_points / sizeof(EnvelopePoint) == kMaxEnvelopePoints);

// SampleHeader::voice_mode: the GF1's voice-control bits.
constexpr uint8_t kVoiceMode16Bit = 0x04;
constexpr uint8_t kVoiceModeLoop = 0x08;
constexpr uint8_t kVoiceModeBidirectional = 0x10;
constexpr uint8_t kVoiceModeBits = kVoiceMode16Bit | kVoiceModeLoop | kVoiceModeBidirectional;

inline const SampleHeader* instrument_samples(const InstrumentRecord* record) {
    return reinterpret_cast<const SampleHeader*>(reinterpret_cast<const uint8_t*>(record) + sizeof(InstrumentRecord));
}

inline uint32_t read_u24(const uint8_t bytes[3]) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
}

inline void put_u24(uint8_t bytes[3], uint32_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
}
