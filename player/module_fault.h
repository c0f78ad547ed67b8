// Bounds check of an MXM module against its length and the limits the player
// relies on. Freestanding (no heap, no library beyond the integer types), so
// player_init runs it inside the program; the sentence that names a fault is
// made on the host side (player/host/module_check.h).
#pragma once

#include <cstddef>
#include <cstdint>

enum class ModuleFaultCode : uint8_t {
    none,
    short_header,        // a: length
    no_magic,
    order_count,         // a: order count
    restart_order,       // a: restart order, b: order count
    channel_count,       // a: channel count
    bpm_zero,
    instrument_count,    // a: instrument count
    flag_bits,           // a: flags
    pitch_range,         // a: min pitch, b: max pitch
    sample_data_outside, // a: bytes, b: offset, c: length
    sample_data_align,   // a: bytes
    sample_data_size,    // a: bytes
    order_no_pattern,    // subject: order, a: pattern
    pattern_outside,     // subject: pattern, a: offset
    pattern_no_rows,     // subject: pattern
    row_past_end,        // subject: pattern, index: row
    row_channel_range,   // subject: pattern, index: row, a: channel, b: channel count
    row_channel_order,   // subject: pattern, index: row, a: channel, b: previous channel
    row_note,            // subject: pattern, index: row, a: channel, b: note
    instrument_missing,  // subject: instrument
    instrument_outside,  // subject: instrument, a: offset
    sample_headers_outside,  // subject: instrument, a: sample count
    autovib_wave,        // subject: instrument, a: wave
    autovib_sweep,       // subject: instrument, a: sweep
    envelope_count,      // subject: instrument, part: envelope, a: count
    envelope_loop_start, // subject: instrument, part: envelope, a: loop start, b: count
    envelope_value,      // subject: instrument, part: envelope, index: point, a: value
    envelope_ticks,      // subject: instrument, part: envelope, index: point, a: ticks, b: limit
    voice_mode,          // subject: instrument, index: sample, a: voice mode
    card_address,        // subject: instrument, index: sample, part: address field, a: address
};

// ModuleFault::part for the envelope faults.
constexpr uint8_t kFaultVolumeEnvelope = 0;
constexpr uint8_t kFaultPanningEnvelope = 1;
// ModuleFault::part for card_address.
constexpr uint8_t kFaultSampleStart = 0;
constexpr uint8_t kFaultSampleEnd = 1;
constexpr uint8_t kFaultSampleLoopStart = 2;

// The first fault found, with the numbers that name it.
struct ModuleFault {
    ModuleFaultCode code;
    uint8_t part;
    uint32_t subject;  // order, pattern or instrument number
    uint32_t index;    // row, envelope point or sample index
    int64_t a, b, c;
    // Of a module that passes: the row count of the longest pattern that the
    // order list names.
    uint32_t longest_pattern;
};

ModuleFault module_find_fault(const uint8_t* data, size_t length);

// The card's sample memory: every card address must lie below it.
constexpr uint32_t kCardMemoryBytes = 0x100000;
