// Lays out the module: header at 0, instruments from 0x750, patterns from
// 0x970, sample data from 0xA9F to the end at 0xF98F.
#include "tools/song/module_image.h"

#include <cstring>
#include <stdexcept>

#include "player/mxm_effects.h"
#include "player/mxm_format.h"

namespace song {

namespace {

constexpr uint32_t kInstrumentsOffset = 0x750;
// The gap up to kSampleDataOffset is 303 bytes, exactly the four patterns: 71 + 82 + 82 + 68.
// Adding or dropping one entry byte moves the end and makes build_module throw.
constexpr uint32_t kPatternsOffset = 0x970;
constexpr uint32_t kSampleDataOffset = 0xA9F;
constexpr uint32_t kModuleBytes = 0xF98F;
constexpr uint32_t kRowsPerPattern = 64;
constexpr uint32_t kSampleTailZeros = 12;  // pads the block to whole 16-byte blocks

constexpr uint8_t kNote = 66;
constexpr uint8_t kNoEnvelopeIndex = 255;
constexpr uint8_t kVolumeUnchanged = 64;
constexpr uint8_t kPanningUnchanged = 32;

// Values index the patterns in the order build_patterns pushes them: 0 groove, 1 intro, 2 fill, 3
// empty. Reordering the pushes changes the song without any error.
const uint8_t kOrders[] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3};

// One pattern as rows of packed entries; a row is its entries and a 0.
struct PatternWriter {
    std::vector<uint8_t> bytes;
    // Counts the row terminators written so far, so it is also the index of the next row.
    uint32_t rows_written = 0;
};

PatternWriter pattern_begin() {
    PatternWriter w;
    const uint32_t rows = kRowsPerPattern;
    w.bytes = {uint8_t(rows), uint8_t(rows >> 8), uint8_t(rows >> 16), uint8_t(rows >> 24)};
    return w;
}

// Rows must come in ascending order. Skipped rows cost one 0 byte each: row 48 on a new pattern
// writes 48 zeros, then the entries and their terminator, leaving rows_written at 49. A row
// already passed would not be rejected; its entries would land on the next free row.
void pattern_row(PatternWriter& w, uint32_t row, const std::vector<uint8_t>& entries) {
    while (w.rows_written < row) {
        w.bytes.push_back(0);
        ++w.rows_written;
    }
    w.bytes.insert(w.bytes.end(), entries.begin(), entries.end());
    w.bytes.push_back(0);
    ++w.rows_written;
}

// Pads to the 64 rows promised in the four-byte count at the front, even where a break leaves the
// later rows unplayed.
std::vector<uint8_t> pattern_end(PatternWriter& w) {
    while (w.rows_written < kRowsPerPattern) {
        w.bytes.push_back(0);
        ++w.rows_written;
    }
    return w.bytes;
}

// The fill on channels 0 and 1, the second copy delayed by one tick.
const std::vector<uint8_t> kFillRow = {kEntryNote | 0, kNote, 2, kEntryNote | kEntryEffect | 1, kNote, 2, kFxNoteDelay, 1};
const std::vector<uint8_t> kBreakRow = {kEntryEffect | 0, kFxPatternBreak, 0, kEntryEffect | 1, kFxPatternBreak, 0};

std::vector<std::vector<uint8_t>> build_patterns() {
    std::vector<std::vector<uint8_t>> patterns;
    PatternWriter groove = pattern_begin();
    // A single trigger is enough, since the sample itself holds the whole two bars.
    pattern_row(groove, 0, {kEntryNote | 0, kNote, 1});
    patterns.push_back(pattern_end(groove));
    PatternWriter intro = pattern_begin();
    // Row 48 starts the last 16 of 64 rows, so the half-bar fill ends as the next order begins.
    pattern_row(intro, 48, kFillRow);
    pattern_row(intro, 63, kBreakRow);
    patterns.push_back(pattern_end(intro));
    PatternWriter fill = pattern_begin();
    pattern_row(fill, 0, kFillRow);
    // Breaking on row 15 leaves 16 rows, the same half bar as in the intro.
    pattern_row(fill, 15, kBreakRow);
    patterns.push_back(pattern_end(fill));
    PatternWriter empty = pattern_begin();
    patterns.push_back(pattern_end(empty));
    return patterns;
}

// start and end count frames from the beginning of the sample block, and end is the last frame
// itself, not one past it.
void write_instrument(std::vector<uint8_t>& module, uint32_t offset, uint16_t fadeout, uint32_t start, uint32_t end,
                      int16_t relative_pitch) {
    InstrumentRecord record{};
    record.sample_count = 1;
    record.fadeout = fadeout;
    record.vol_env_sustain = kNoEnvelopeIndex;
    record.vol_env_loop_end = kNoEnvelopeIndex;
    record.vol_env_points[0].value = kVolumeUnchanged;
    record.pan_env_sustain = kNoEnvelopeIndex;
    record.pan_env_loop_end = kNoEnvelopeIndex;
    record.pan_env_points[0].value = kPanningUnchanged;
    SampleHeader sample{};
    put_u24(sample.start, start);
    put_u24(sample.end, end);
    sample.default_volume = 64;
    sample.default_panning = 128;
    sample.relative_pitch = relative_pitch;
    // Both structs are copied as raw memory, so their layout and the host's byte order become the
    // file's.
    std::memcpy(module.data() + offset, &record, sizeof record);
    std::memcpy(module.data() + offset + sizeof record, &sample, sizeof sample);
}

ModuleHeader build_header(const std::vector<uint32_t>& pattern_offsets, uint32_t sample_bytes) {
    ModuleHeader h{};
    // Four bytes take in the string's terminating zero.
    std::memcpy(h.magic, "MXM", 4);
    h.order_count = sizeof kOrders;
    h.restart_order = 0;
    h.channel_count = 4;
    h.pattern_count = uint32_t(pattern_offsets.size());
    h.instrument_count = 2;
    h.initial_speed = 4;
    h.initial_bpm = 126;
    h.flags = kFlagDelta;  // period mode, default panning taken
    h.sample_data_offset = kSampleDataOffset;
    h.sample8_bytes = sample_bytes;
    h.sample16_count = 0;
    h.min_pitch = 6848 / 64;  // six octaves either side of note 49's period
    h.max_pitch = 6848 * 64;
    std::memset(h.initial_panning, 128, sizeof h.initial_panning);
    std::memcpy(h.order_list, kOrders, sizeof kOrders);
    h.instrument_offsets[0] = kInstrumentsOffset;
    // Must match the 0x110 that build_module adds when it writes the second instrument.
    h.instrument_offsets[1] = kInstrumentsOffset + sizeof(InstrumentRecord) + sizeof(SampleHeader);
    for (size_t p = 0; p < pattern_offsets.size(); ++p) {
        h.pattern_offsets[p] = pattern_offsets[p];
    }
    return h;
}

}  // namespace

std::vector<uint8_t> build_module(const std::vector<int8_t>& groove, const std::vector<int8_t>& fill) {
    std::vector<uint8_t> module(kModuleBytes, 0);
    // Both samples must be non-empty. With 53438 and 7718 frames the groove covers 0 to 53437 and
    // the fill 53438 to 61155; the 12 tail zeros bring the block to 61168 bytes.
    const uint32_t groove_end = uint32_t(groove.size()) - 1;
    const uint32_t fill_end = groove_end + uint32_t(fill.size());
    const uint32_t sample_bytes = fill_end + 1 + kSampleTailZeros;
    if (kSampleDataOffset + sample_bytes != kModuleBytes) {
        throw std::runtime_error("sample lengths do not fill the module");
    }
    write_instrument(module, kInstrumentsOffset, 0, 0, groove_end, -3328);
    write_instrument(module, kInstrumentsOffset + 0x110, 128, groove_end + 1, fill_end, -5334);

    std::vector<uint32_t> pattern_offsets;
    uint32_t at = kPatternsOffset;
    for (const std::vector<uint8_t>& pattern : build_patterns()) {
        pattern_offsets.push_back(at);
        std::memcpy(module.data() + at, pattern.data(), pattern.size());
        at += uint32_t(pattern.size());
    }
    // Checked before the sample block is written, which would otherwise overwrite patterns that
    // ran too long.
    if (at != kSampleDataOffset) {
        throw std::runtime_error("patterns do not end where the samples begin");
    }
    const ModuleHeader header = build_header(pattern_offsets, sample_bytes);
    std::memcpy(module.data(), &header, sizeof header);

    // One delta chain from 0 over both samples and the zero tail.
    uint8_t previous = 0;
    uint32_t out = kSampleDataOffset;
    auto put = [&](int8_t frame) {
        // The difference wraps modulo 256: frames 5 then -3 are stored as 5 and 248, and adding
        // them up in eight bits gives -3 again. The chain is not reset between samples, so the
        // fill decodes only after the whole groove.
        module[out++] = uint8_t(uint8_t(frame) - previous);
        previous = uint8_t(frame);
    };
    for (int8_t v : groove) put(v);
    for (int8_t v : fill) put(v);
    // The first of these steps from the last frame back to 0; the others are zero differences.
    for (uint32_t i = 0; i < kSampleTailZeros; ++i) put(0);
    return module;
}

}  // namespace song
