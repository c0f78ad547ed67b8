// MXM bounds check: header limits, order list, packed patterns, instruments
// with their envelopes and samples, and the sample data block. Every field is
// read byte by byte from the module, so any bytes of any length are safe.
#include "player/module_fault.h"

#include "player/mxm_format.h"

namespace {

// Walks a module held in memory and returns the first fault found, or a result whose code is none.
// module_find_fault tests the size and the magic, then has Checker test the header limits, the
// sample block, the patterns named by the order list and the instruments, in that order. Later
// steps rely on counts that earlier ones have bounded, so the order must stay. A failing test
// records its numbers in the one shared ModuleFault and returns false, which travels up the calls
// and stops the walk.
constexpr uint8_t kKnownFlags = kFlagLinear | kFlagKeepPanning | kFlagDelta;  // bits 3..7 must be 0
// An envelope's count byte is the index of its last point, so 12 points give a highest legal count
// of 11.
constexpr uint8_t kLastEnvelopeIndex = kMaxEnvelopePoints - 1;
constexpr uint32_t kBlockAlignment = 16;

// Stored header: the offset tables follow the fields.
constexpr size_t kInstrumentOffsets = sizeof(ModuleHeaderFields);
// 0x150 + 128 * 4 = 0x350.
constexpr size_t kPatternOffsets = kInstrumentOffsets + kMaxInstruments * 4;
constexpr size_t kOrderList = offsetof(ModuleHeaderFields, order_list);
constexpr size_t kEnvelopePointBytes = sizeof(EnvelopePoint);

// True when [offset, offset + size) lies inside the module.
bool inside(uint64_t offset, uint64_t size, size_t length) { return offset <= length && size <= length - offset; }

// Holds the module and the fault being filled. The readers below do no bounds test: a caller must
// first know that the bytes lie inside, either from the header size test or from inside().
struct Checker {
    const uint8_t* data;
    size_t length;
    ModuleFault fault;

    uint32_t u8(size_t at) const { return data[at]; }
    uint32_t u16(size_t at) const { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; }
    uint32_t u24(size_t at) const { return u16(at) | uint32_t(data[at + 2]) << 16; }
    uint32_t u32(size_t at) const { return u24(at) | uint32_t(data[at + 3]) << 24; }
    uint32_t field(size_t offset) const { return u32(offset); }

    // Returns false so that a test can record its fault and leave in one statement.
    bool fail(ModuleFaultCode code, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
        fault.code = code;
        fault.a = a;
        fault.b = b;
        fault.c = c;
        return false;
    }
    // subject and index identify the place, a and b the offending values; c stays 0 on this path.
    bool fail_at(ModuleFaultCode code, uint32_t subject, uint32_t index, int64_t a = 0, int64_t b = 0) {
        fault.subject = subject;
        fault.index = index;
        return fail(code, a, b);
    }

    uint32_t order_count() const { return field(offsetof(ModuleHeaderFields, order_count)); }
    uint32_t channel_count() const { return field(offsetof(ModuleHeaderFields, channel_count)); }
    uint32_t instrument_count() const { return field(offsetof(ModuleHeaderFields, instrument_count)); }
    // Any byte value is a valid number here, since the table has 256 entries and lies within the
    // header.
    uint32_t pattern_offset(uint32_t number) const { return u32(kPatternOffsets + 4 * number); }

    // Bounds the counts that the later loops and table lookups run on.
    bool header_limits() {
        uint32_t orders = order_count();
        uint32_t restart = field(offsetof(ModuleHeaderFields, restart_order));
        uint32_t channels = channel_count();
        if (orders < 1 || orders > kMaxOrders) return fail(ModuleFaultCode::order_count, orders);
        // Needs the order count tested first; a restart equal to the count fails too, as orders
        // run from 0 to count - 1.
        if (restart >= orders) return fail(ModuleFaultCode::restart_order, restart, orders);
        if (channels < 1 || channels > kMaxChannels) return fail(ModuleFaultCode::channel_count, channels);
        if (u8(offsetof(ModuleHeaderFields, initial_bpm)) == 0) return fail(ModuleFaultCode::bpm_zero);
        if (instrument_count() > kMaxInstruments) return fail(ModuleFaultCode::instrument_count, instrument_count());
        uint32_t flags = u8(offsetof(ModuleHeaderFields, flags));
        // Flags 0x09 leave 0x08 after the mask and fail; 0x07 leaves 0 and passes.
        if (flags & ~uint32_t(kKnownFlags)) return fail(ModuleFaultCode::flag_bits, flags);
        int32_t min_pitch = int32_t(field(offsetof(ModuleHeaderFields, min_pitch)));
        int32_t max_pitch = int32_t(field(offsetof(ModuleHeaderFields, max_pitch)));
        if (min_pitch > max_pitch) return fail(ModuleFaultCode::pitch_range, min_pitch, max_pitch);
        return true;
    }

    // The block is 8-bit bytes plus two bytes per 16-bit sample: 1000 bytes and 500 samples make
    // 2000, which is 125 * 16 and passes the alignment test. The sum is formed in 64 bits because
    // two large 32-bit fields would wrap to a small, passing size.
    bool sample_block() {
        uint32_t offset = field(offsetof(ModuleHeaderFields, sample_data_offset));
        uint64_t bytes = uint64_t(field(offsetof(ModuleHeaderFields, sample8_bytes))) +
                         2 * uint64_t(field(offsetof(ModuleHeaderFields, sample16_count)));
        if (!inside(offset, bytes, length))
            return fail(ModuleFaultCode::sample_data_outside, int64_t(bytes), offset, int64_t(length));
        if (bytes % kBlockAlignment != 0) return fail(ModuleFaultCode::sample_data_align, int64_t(bytes));
        // A block of exactly 0x100000 bytes still fits.
        if (bytes > kCardMemoryBytes) return fail(ModuleFaultCode::sample_data_size, int64_t(bytes));
        return true;
    }

    // Walks a pattern from its row count to its last row. The count has no upper limit of its own,
    // but each row takes at least its zero byte, so a huge count ends at the module's end with
    // row_past_end.
    bool pattern(uint32_t number) {
        uint32_t offset = pattern_offset(number);
        if (!inside(offset, 4, length)) return fail_at(ModuleFaultCode::pattern_outside, number, 0, offset);
        uint32_t rows = u32(offset);
        if (rows == 0) return fail_at(ModuleFaultCode::pattern_no_rows, number, 0);
        size_t pos = size_t(offset) + 4;
        for (uint32_t row = 0; row < rows; ++row) {
            if (!pattern_row(number, row, pos)) return false;
        }
        // Reached only after every row has passed.
        if (rows > fault.longest_pattern) fault.longest_pattern = rows;
        return true;
    }

    // Reads one row's entries and leaves pos just after its zero byte, where the next row begins.
    bool pattern_row(uint32_t number, uint32_t row, size_t& pos) {
        // Starting at -1 lets channel 0 come first; from then on a repeated or lower channel
        // fails.
        int64_t previous_channel = -1;
        for (;;) {
            if (pos >= length) return fail_at(ModuleFaultCode::row_past_end, number, row);
            uint32_t flags = data[pos++];
            if (flags == 0) return true;
            uint32_t channel = flags & kEntryChannelMask;
            if (channel >= channel_count())
                return fail_at(ModuleFaultCode::row_channel_range, number, row, channel, channel_count());
            if (int64_t(channel) <= previous_channel)
                return fail_at(ModuleFaultCode::row_channel_order, number, row, channel, previous_channel);
            previous_channel = channel;
            // Flags 0xE5 mean channel 5 with all parts: 2 + 1 + 2 = 5 bytes to follow.
            size_t parts = (flags & kEntryNote ? 2 : 0) + (flags & kEntryVolume ? 1 : 0) + (flags & kEntryEffect ? 2 : 0);
            if (!inside(pos, parts, length)) return fail_at(ModuleFaultCode::row_past_end, number, row);
            // The note is the first part when present, and the test above has shown that its byte
            // exists.
            if ((flags & kEntryNote) && data[pos] > kNoteKeyOff)
                return fail_at(ModuleFaultCode::row_note, number, row, channel, data[pos]);
            pos += parts;
        }
    }

    // Walks each pattern once, however often the order list names it; patterns that no order names
    // are not checked.
    bool orders() {
        uint32_t checked[256 / 32] = {};  // patterns already walked
        for (uint32_t i = 0; i < order_count(); ++i) {
            uint32_t number = u8(kOrderList + i);
            if (pattern_offset(number) == 0) return fail_at(ModuleFaultCode::order_no_pattern, i, 0, number);
            // Pattern 37 uses word 1, bit 5.
            uint32_t bit = 1u << (number % 32);
            if (checked[number / 32] & bit) continue;
            checked[number / 32] |= bit;
            if (!pattern(number)) return false;
        }
        return true;
    }

    // count_at: offset of the envelope's count byte; its sustain, loop start,
    // loop end and points follow.
    bool envelope(uint32_t number, uint8_t which, size_t count_at, uint32_t max_ticks) {
        // Set before the tests so that any failure below names the right envelope. It also stays
        // set after a pass, so part has meaning only for the envelope and card address codes.
        fault.part = which;
        uint32_t count = u8(count_at);
        uint32_t loop_start = u8(count_at + 2);
        uint32_t loop_end = u8(count_at + 3);
        size_t points = count_at + 4;
        // Must come before the loop, which would otherwise read beyond the record's 12 points.
        if (count > kLastEnvelopeIndex) return fail_at(ModuleFaultCode::envelope_count, number, 0, count);
        // The loop start is tested only when the loop end lies within the envelope; with a loop
        // end above count it may hold any value.
        if (loop_end <= count && loop_start > count)
            return fail_at(ModuleFaultCode::envelope_loop_start, number, 0, loop_start, count);
        for (uint32_t k = 0; k <= count; ++k) {
            size_t point = points + k * kEnvelopePointBytes;
            uint32_t value = u8(point + offsetof(EnvelopePoint, value));  // the low byte
            if (value > kMaxEnvelopeValue) return fail_at(ModuleFaultCode::envelope_value, number, k, value);
            // The last point has no segment after it, so its ticks are ignored: count 2 tests
            // three values but only two lengths.
            if (k == count) break;
            uint32_t ticks = u16(point + offsetof(EnvelopePoint, ticks));
            if (ticks < 1 || ticks > max_ticks)
                return fail_at(ModuleFaultCode::envelope_ticks, number, k, ticks, max_ticks);
        }
        return true;
    }

    bool card_address(uint32_t number, uint32_t index, uint8_t which, uint32_t address) {
        if (address < kCardMemoryBytes) return true;
        fault.part = which;
        return fail_at(ModuleFaultCode::card_address, number, index, address);
    }

    // Tests one header's mode bits and card addresses. Start and end are tested for every sample.
    bool sample(uint32_t number, uint32_t index, size_t at) {
        uint32_t mode = u8(at + offsetof(SampleHeader, voice_mode));
        if (mode & ~uint32_t(kVoiceModeBits)) return fail_at(ModuleFaultCode::voice_mode, number, index, mode);
        if (!card_address(number, index, kFaultSampleStart, u24(at + offsetof(SampleHeader, start))) ||
            !card_address(number, index, kFaultSampleEnd, u24(at + offsetof(SampleHeader, end))))
            return false;
        // Without the loop bit the loop start is not examined.
        if ((mode & kVoiceModeLoop) &&
            !card_address(number, index, kFaultSampleLoopStart, u24(at + offsetof(SampleHeader, loop_start))))
            return false;
        return true;
    }

    // Instruments are numbered from 1, so number 1 reads slot 0. The fixed record is proved inside
    // before its fields are read, and the sample headers before any of them is.
    bool instrument(uint32_t number) {
        uint32_t offset = u32(kInstrumentOffsets + 4 * (number - 1));
        if (offset == 0) return fail_at(ModuleFaultCode::instrument_missing, number, 0);
        if (!inside(offset, sizeof(InstrumentRecord), length))
            return fail_at(ModuleFaultCode::instrument_outside, number, 0, offset);
        auto at = [offset](size_t field_offset) { return size_t(offset) + field_offset; };
        uint32_t samples = u32(at(offsetof(InstrumentRecord, sample_count)));
        // The headers follow the 256-byte record directly. The 64-bit product keeps a huge count
        // from wrapping; a count of 0 passes and leaves the sample loop empty.
        if (!inside(uint64_t(offset) + sizeof(InstrumentRecord), uint64_t(samples) * sizeof(SampleHeader), length))
            return fail_at(ModuleFaultCode::sample_headers_outside, number, 0, samples);
        uint32_t wave = u8(at(offsetof(InstrumentRecord, autovib_wave)));
        if (wave > kMaxAutovibWave) return fail_at(ModuleFaultCode::autovib_wave, number, 0, wave);
        uint32_t sweep = u8(at(offsetof(InstrumentRecord, autovib_sweep)));
        if (sweep > kMaxAutovibSweep) return fail_at(ModuleFaultCode::autovib_sweep, number, 0, sweep);
        if (!envelope(number, kFaultVolumeEnvelope, at(offsetof(InstrumentRecord, vol_env_count)),
                      kMaxVolumeSegmentTicks) ||
            !envelope(number, kFaultPanningEnvelope, at(offsetof(InstrumentRecord, pan_env_count)),
                      kMaxPanningSegmentTicks))
            return false;
        for (uint32_t i = 0; i < samples; ++i) {
            if (!sample(number, i, at(sizeof(InstrumentRecord) + i * sizeof(SampleHeader)))) return false;
        }
        return true;
    }

    bool instruments() {
        for (uint32_t number = 1; number <= instrument_count(); ++number) {
            if (!instrument(number)) return false;
        }
        return true;
    }
};

}  // namespace

// Starts from a zeroed fault, whose code is therefore none. A length of 0 returns short_header
// without touching data.
ModuleFault module_find_fault(const uint8_t* data, size_t length) {
    Checker checker{data, length, {}};
    // Past this test the fields, the order list and both offset tables can be read at their fixed
    // offsets without further checks.
    if (length < sizeof(ModuleHeader)) {
        checker.fail(ModuleFaultCode::short_header, int64_t(length));
        return checker.fault;
    }
    if (data[0] != 'M' || data[1] != 'X' || data[2] != 'M' || data[3] != 0) {
        checker.fail(ModuleFaultCode::no_magic);
        return checker.fault;
    }
    // && stops at the first failing step, so its fault is not overwritten.
    if (checker.header_limits() && checker.sample_block() && checker.orders() && checker.instruments())
        return checker.fault;
    // A walk that failed late may already have stored a row count from a good pattern.
    checker.fault.longest_pattern = 0;
    return checker.fault;
}
