// MXM bounds check: header limits, order list, packed patterns, instruments
// with their envelopes and samples, and the sample data block.
#include "player/module_check.h"

#include <cstring>
#include <set>

#include "player/mxm_format.h"

namespace {

using std::to_string;

constexpr uint32_t kMaxOrders = 256;
constexpr uint32_t kMaxInstruments = 128;
constexpr uint8_t kEntryChannelMask = 0x1F;
constexpr uint8_t kEntryNote = 0x20;
constexpr uint8_t kEntryVolume = 0x40;
constexpr uint8_t kEntryEffect = 0x80;
constexpr uint8_t kHighestNoteValue = 97;        // 1..96 notes, 97 key off
constexpr uint8_t kLastEnvelopeIndex = 11;       // 12 points
// The player divides by a segment's length as a signed 16-bit number for volume and a signed 8-bit
// one for panning. These limits are the largest lengths that stay positive there; a panning length
// of 200 would act as -56.
constexpr uint32_t kMaxVolumeSegmentTicks = 32767;
constexpr uint32_t kMaxPanningSegmentTicks = 127;
constexpr uint8_t kMaxEnvelopeValue = 64;
constexpr uint8_t kMaxAutovibWave = 3;
// auto_vibrato divides by the sweep as a signed byte, so 127 is the highest value that keeps its
// sign.
constexpr uint8_t kMaxAutovibSweep = 127;
constexpr uint8_t kVoiceModeBits = 0x1C;         // 16-bit, loop, bidirectional
constexpr uint8_t kVoiceModeLoop = 0x08;
constexpr uint32_t kBlockAlignment = 16;

std::string hex(uint32_t value) {
    const char* digits = "0123456789ABCDEF";
    std::string text;
    // The loop body runs before the test, so that 0 still yields one digit, "0x0". Digits come out
    // lowest first and are therefore inserted at the front.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// True when [offset, offset + size) lies inside the module.
bool inside(uint64_t offset, uint64_t size, size_t length) { return offset <= length && size <= length - offset; }

// Holds the raw module, an aligned copy of its header and the first fault. Each check returns true
// to go on, or false with the fault recorded, and its callers pass the false straight up, so
// nothing is examined after a failure.
struct Checker {
    const uint8_t* data;
    size_t length;
    ModuleHeader header;
    std::string fault;

    // Returns false so that a check can record its fault and leave in one statement. A fault
    // already recorded is kept.
    bool fail(std::string text) {
        if (fault.empty()) fault = std::move(text);
        return false;
    }

    // Must pass before the other checks: orders() and instruments() use these counts as loop
    // bounds over the header's tables, and pattern_row() compares channels with the channel count.
    bool header_limits() {
        const ModuleHeader& h = header;
        if (h.order_count < 1 || h.order_count > kMaxOrders)
            return fail("order count " + to_string(h.order_count) + " is not 1..256");
        if (h.restart_order >= h.order_count)
            return fail("restart order " + to_string(h.restart_order) + " is not below the order count " +
                        to_string(h.order_count));
        if (h.channel_count < 1 || h.channel_count > 32)
            return fail("channel count " + to_string(h.channel_count) + " is not 1..32");
        if (h.initial_bpm == 0) return fail("initial BPM is 0");
        if (h.instrument_count > kMaxInstruments)
            return fail("instrument count " + to_string(h.instrument_count) + " is above 128");
        if (h.min_pitch > h.max_pitch)
            return fail("min pitch " + to_string(h.min_pitch) + " is above max pitch " + to_string(h.max_pitch));
        return true;
    }

    bool sample_block() {
        const ModuleHeader& h = header;
        // Summed in 64 bits, because a count of 0x80000000 words would double to 0 in 32 bits and
        // slip through. Once the card's limit below has passed, the 32-bit sum in
        // loader_sample_block gives the same length.
        uint64_t bytes = uint64_t(h.sample8_bytes) + 2 * uint64_t(h.sample16_count);
        if (!inside(h.sample_data_offset, bytes, length))
            return fail("sample data (" + to_string(bytes) + " bytes at offset " + hex(h.sample_data_offset) +
                        ") runs past the end of the module (" + to_string(length) + " bytes)");
        if (bytes % kBlockAlignment != 0)
            return fail("sample data length " + to_string(bytes) + " is not a multiple of 16");
        if (bytes > kCardMemoryBytes)
            return fail("sample data length " + to_string(bytes) + " does not fit the card's 1 MB");
        return true;
    }

    // A pattern is a 4-byte row count followed by its packed rows. A huge row count cannot keep
    // the loop going for long: each row takes at least its zero end byte, so the end of the module
    // stops it.
    bool pattern(uint32_t number) {
        std::string name = "pattern " + to_string(number);
        uint32_t offset = header.pattern_offsets[number];
        if (!inside(offset, 4, length)) return fail(name + " at offset " + hex(offset) + " lies outside the module");
        uint32_t rows;
        // Copied byte by byte, as the offset need not be a multiple of 4.
        std::memcpy(&rows, data + offset, 4);
        if (rows == 0) return fail(name + " has no rows");
        size_t pos = size_t(offset) + 4;
        for (uint32_t row = 0; row < rows; ++row) {
            if (!pattern_row(name + " row " + to_string(row), pos)) return false;
        }
        return true;
    }

    // Reads entries until a zero byte ends the row, and leaves pos on the first byte of the next
    // row for pattern(). Each entry is a flags byte, with the channel in its low five bits,
    // followed by the parts its high bits announce.
    bool pattern_row(const std::string& where, size_t& pos) {
        int previous_channel = -1;
        for (;;) {
            if (pos >= length) return fail(where + " runs past the end of the module");
            uint8_t flags = data[pos++];
            if (flags == 0) return true;
            uint32_t channel = flags & kEntryChannelMask;
            if (channel >= header.channel_count)
                return fail(where + ": channel " + to_string(channel) + " is not below the channel count " +
                            to_string(header.channel_count));
            // Starting from -1 admits channel 0 as the first entry. An equal channel fails too, so
            // a channel appears at most once in a row.
            if (int(channel) <= previous_channel)
                return fail(where + ": channel " + to_string(channel) + " follows channel " +
                            to_string(previous_channel) + " (entries must ascend)");
            previous_channel = int(channel);
            // Flags 0xA3 mean channel 3 with a note and an effect, so 4 bytes follow. They must be
            // known to lie inside the module before the note byte is read below.
            size_t parts = (flags & kEntryNote ? 2 : 0) + (flags & kEntryVolume ? 1 : 0) + (flags & kEntryEffect ? 2 : 0);
            if (!inside(pos, parts, length)) return fail(where + " runs past the end of the module");
            if ((flags & kEntryNote) && data[pos] > kHighestNoteValue)
                return fail(where + ": channel " + to_string(channel) + " has note " + to_string(data[pos]) +
                            ", not 0..97");
            pos += parts;
        }
    }

    bool orders() {
        // Patterns repeated in the order list are walked once. Patterns that no order names are
        // not examined.
        std::set<uint32_t> checked;
        for (uint32_t i = 0; i < header.order_count; ++i) {
            uint32_t number = header.order_list[i];
            if (header.pattern_offsets[number] == 0)
                return fail("order " + to_string(i) + " names pattern " + to_string(number) + ", which has no data");
            if (checked.insert(number).second && !pattern(number)) return false;
        }
        return true;
    }

    // count is the index of the last point, not the number of points, so 11 stands for all 12 and
    // the loop below includes it.
    bool envelope(const std::string& name, uint8_t count, uint8_t loop_start, uint8_t loop_end,
                  const EnvelopePoint* points, uint32_t max_ticks) {
        if (count > kLastEnvelopeIndex) return fail(name + " count " + to_string(count) + " is above 11");
        // The player jumps to the loop start only from the loop end. A loop end past the last
        // point is not reached, so its loop start does not matter.
        if (loop_end <= count && loop_start > count)
            return fail(name + " loop start " + to_string(loop_start) + " is past its last point " + to_string(count));
        for (uint32_t k = 0; k <= count; ++k) {
            // Only the low byte counts, as envelope_step shows values as bytes.
            uint32_t value = points[k].value & 0xFF;
            if (value > kMaxEnvelopeValue)
                return fail(name + " point " + to_string(k) + " has value " + to_string(value) + ", not 0..64");
            // The last point is held without dividing by its length, so its ticks may be anything.
            if (k == count) break;
            uint32_t ticks = points[k].ticks;
            if (ticks < 1 || ticks > max_ticks)
                return fail(name + " point " + to_string(k) + " lasts " + to_string(ticks) + " ticks, not 1.." +
                            to_string(max_ticks));
        }
        return true;
    }

    // These addresses refer to the card's memory, not to offsets in the module, so they are
    // compared with the card's size instead of length.
    bool card_address(const std::string& where, const char* field, uint32_t address) {
        if (address < kCardMemoryBytes) return true;
        return fail(where + " " + field + " " + hex(address) + " lies outside the card's 1 MB");
    }

    bool sample(const std::string& where, const SampleHeader& s) {
        if (s.voice_mode & ~kVoiceModeBits)
            return fail(where + " voice mode " + hex(s.voice_mode) + " sets bits other than 16-bit, loop, bidirectional");
        if (!card_address(where, "start", read_u24(s.start)) || !card_address(where, "end", read_u24(s.end)))
            return false;
        // Without the loop bit the loop start may hold any value.
        if ((s.voice_mode & kVoiceModeLoop) && !card_address(where, "loop start", read_u24(s.loop_start)))
            return false;
        return true;
    }

    bool instrument(uint32_t number) {
        std::string name = "instrument " + to_string(number);
        // Instruments are numbered from 1, while the offset table starts at 0.
        uint32_t offset = header.instrument_offsets[number - 1];
        if (offset == 0) return fail(name + " has no record");
        if (!inside(offset, sizeof(InstrumentRecord), length))
            return fail(name + " record at offset " + hex(offset) + " runs past the end of the module");
        InstrumentRecord record;
        std::memcpy(&record, data + offset, sizeof record);
        // The sample headers follow the record directly. Checking the whole run here lets the loop
        // below copy each one without a further bounds test.
        if (!inside(uint64_t(offset) + sizeof record, uint64_t(record.sample_count) * sizeof(SampleHeader), length))
            return fail(name + " has " + to_string(record.sample_count) +
                        " sample headers, which run past the end of the module");
        if (record.autovib_wave > kMaxAutovibWave)
            return fail(name + " auto-vibrato wave " + to_string(record.autovib_wave) + " is not 0..3");
        if (record.autovib_sweep > kMaxAutovibSweep)
            return fail(name + " auto-vibrato sweep " + to_string(record.autovib_sweep) + " is above 127");
        if (!envelope(name + " volume envelope", record.vol_env_count, record.vol_env_loop_start,
                      record.vol_env_loop_end, record.vol_env_points, kMaxVolumeSegmentTicks) ||
            !envelope(name + " panning envelope", record.pan_env_count, record.pan_env_loop_start,
                      record.pan_env_loop_end, record.pan_env_points, kMaxPanningSegmentTicks))
            return false;
        for (uint32_t i = 0; i < record.sample_count; ++i) {
            SampleHeader s;
            std::memcpy(&s, data + offset + sizeof record + i * sizeof s, sizeof s);
            if (!sample(name + " sample " + to_string(i), s)) return false;
        }
        return true;
    }

    bool instruments() {
        for (uint32_t number = 1; number <= header.instrument_count; ++number) {
            if (!instrument(number)) return false;
        }
        return true;
    }
};

}  // namespace

ModuleCheck module_check(const uint8_t* data, size_t length) {
    // Comes first because the signature comparison and the header copy both read from the start of
    // the module without checking length again.
    if (length < sizeof(ModuleHeader))
        return {false, "the module is " + to_string(length) + " bytes, shorter than its 1872-byte header"};
    // The fourth byte compared is the string literal's own terminating zero.
    if (std::memcmp(data, "MXM", 4) != 0) return {false, "the module does not begin with \"MXM\" and a zero byte"};
    Checker checker{data, length, {}, {}};
    std::memcpy(&checker.header, data, sizeof checker.header);
    // The && chain stops at the first failure, which keeps later checks from relying on limits
    // that did not hold.
    bool ok = checker.header_limits() && checker.sample_block() && checker.orders() && checker.instruments();
    return {ok, checker.fault};
}
