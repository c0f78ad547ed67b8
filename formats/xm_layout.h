// The XM file's records (version 1.04), little-endian and unaligned: the
// reader takes each field at its offset in these, through ByteReader, so a
// record cut short by the end of the file reads as zeros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

#pragma pack(push, 1)

struct XmHeader {
    char magic[17];              // "Extended Module: "
    char title[20];
    uint8_t eof_mark;            // 0x1A
    char tracker[20];
    uint16_t version;            // 0x0104
    uint32_t header_size;        // from here: the patterns follow at 60 + header_size
    uint16_t order_count;
    uint16_t restart_order;
    uint16_t channel_count;
    uint16_t pattern_count;
    uint16_t instrument_count;
    uint16_t flags;              // bit 0: linear frequency table
    uint16_t speed;
    uint16_t bpm;
    uint8_t orders[256];         // order_count of them are read
};

struct XmPatternHeader {
    uint32_t header_length;      // the packed rows follow at this offset
    uint8_t packing;
    uint16_t rows;
    uint16_t packed_bytes;
};

// An instrument's first part, up to the sample count; the rest is there
// only when it has samples.
struct XmInstrumentHeader {
    uint32_t size;               // the sample headers follow at this offset
    char name[22];
    uint8_t type;
    uint16_t sample_count;
};

struct XmInstrumentSamples {     // follows XmInstrumentHeader
    uint32_t sample_header_size;
    uint8_t sample_map[96];
    uint8_t volume_points[48];   // 12 x (tick u16, value u16)
    uint8_t panning_points[48];
    uint8_t volume_count;
    uint8_t panning_count;
    uint8_t volume_sustain;
    uint8_t volume_loop_start;
    uint8_t volume_loop_end;
    uint8_t panning_sustain;
    uint8_t panning_loop_start;
    uint8_t panning_loop_end;
    uint8_t volume_type;         // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t panning_type;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;
};

struct XmSampleHeader {
    uint32_t length;             // bytes
    uint32_t loop_start;         // bytes
    uint32_t loop_length;        // bytes
    uint8_t volume;
    int8_t finetune;
    uint8_t type;                // bits 0..1 loop, bit 4 16-bit, bit 5 stereo
    uint8_t panning;
    int8_t relative_note;
    uint8_t packing;             // 0xAD: ADPCM
    char name[22];
};

#pragma pack(pop)

static_assert(sizeof(XmHeader) == 336);
static_assert(offsetof(XmHeader, header_size) == 60 && offsetof(XmHeader, orders) == 80);
static_assert(sizeof(XmPatternHeader) == 9);
static_assert(sizeof(XmInstrumentHeader) == 29);
static_assert(sizeof(XmInstrumentHeader) + offsetof(XmInstrumentSamples, volume_points) == 129);
static_assert(sizeof(XmInstrumentHeader) + offsetof(XmInstrumentSamples, fadeout) == 239);
static_assert(sizeof(XmSampleHeader) == 40);

}  // namespace formats
