// The sentences naming a module's first fault, built piece by piece into a
// fixed buffer (no heap, no library).
#include "player/module_fault_text.h"

namespace {

// Turns a ModuleFault into one English sentence in a buffer the caller owns. module_fault_text
// sets up a Text, sentence picks the wording by fault code, and small helpers add the shared
// openings such as the pattern and row. The pieces chain because each returns the same Text, whose
// length counts every character offered, even those that no longer fit. finish must come last, as
// it alone writes the terminating zero and turns that count into the length actually stored.
struct Text {
    char* out;
    size_t capacity;
    size_t length = 0;

    Text& put(const char* words) {
        while (*words != 0) {
            // Keeps the last byte free for the zero: with capacity 10, indexes 0 to 8 take
            // characters. Adding 1 to length, not taking 1 from capacity, keeps a capacity of 0
            // from wrapping.
            if (length + 1 < capacity) out[length] = *words;
            ++length;
            ++words;
        }
        return *this;
    }
    Text& number(int64_t value) {
        char digits[21];
        size_t n = 0;
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude does
        // not fit the signed type.
        uint64_t rest = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        // The body runs at least once, so 0 prints as "0" and not as nothing.
        do {
            digits[n++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        if (value < 0) put("-");
        return reversed(digits, n);
    }
    // Prints without leading zeros. A negative value would show its 64-bit two's complement form,
    // which just fills the 16 digits.
    Text& hex(int64_t value) {
        char digits[16];
        size_t n = 0;
        uint64_t rest = uint64_t(value);
        do {
            digits[n++] = "0123456789ABCDEF"[rest & 0xF];
            rest >>= 4;
        } while (rest != 0);
        put("0x");
        return reversed(digits, n);
    }
    // The digits arrive lowest first: 1872 is stored as 2, 7, 8, 1 and put out from the end. Going
    // through put keeps the capacity rule in one place.
    Text& reversed(const char* digits, size_t n) {
        char one[2] = {0, 0};
        while (n != 0) {
            one[0] = digits[--n];
            put(one);
        }
        return *this;
    }
    // With capacity 10 and 25 characters offered, the zero goes to index 9 and the result is 9.
    // With capacity 0 nothing is written and the result is 0.
    size_t finish() {
        if (capacity != 0) out[length < capacity ? length : capacity - 1] = 0;
        return length < capacity ? length : (capacity != 0 ? capacity - 1 : 0);
    }
};

// subject means a pattern, an instrument or an order depending on the code, so a case must choose
// the helper that matches what the check stored.
Text& pattern(Text& t, const ModuleFault& f) { return t.put("pattern ").number(f.subject); }
Text& row(Text& t, const ModuleFault& f) { return pattern(t, f).put(" row ").number(f.index); }
Text& instrument(Text& t, const ModuleFault& f) { return t.put("instrument ").number(f.subject); }

// Any part other than the volume envelope reads as panning.
Text& envelope(Text& t, const ModuleFault& f) {
    return instrument(t, f).put(f.part == kFaultVolumeEnvelope ? " volume envelope" : " panning envelope");
}

Text& sample(Text& t, const ModuleFault& f) { return instrument(t, f).put(" sample ").number(f.index); }

// Any part other than start and end reads as the loop start.
const char* address_field(uint8_t part) {
    if (part == kFaultSampleStart) return "start";
    if (part == kFaultSampleEnd) return "end";
    return "loop start";
}

// Each case reads just the fields that the check filled for its code. The limits in the wording
// are literals, so a changed format constant needs its sentence changed as well.
void sentence(Text& t, const ModuleFault& f) {
    switch (f.code) {
    // Leaves the text empty, which finish still terminates.
    case ModuleFaultCode::none: return;
    case ModuleFaultCode::short_header:
        // 1872 is sizeof(ModuleHeader), 0x750.
        t.put("the module is ").number(f.a).put(" bytes, shorter than its 1872-byte header");
        return;
    case ModuleFaultCode::no_magic: t.put("the module does not begin with \"MXM\" and a zero byte"); return;
    case ModuleFaultCode::order_count: t.put("order count ").number(f.a).put(" is not 1..256"); return;
    case ModuleFaultCode::restart_order:
        t.put("restart order ").number(f.a).put(" is not below the order count ").number(f.b);
        return;
    case ModuleFaultCode::channel_count: t.put("channel count ").number(f.a).put(" is not 1..32"); return;
    case ModuleFaultCode::bpm_zero: t.put("initial BPM is 0"); return;
    case ModuleFaultCode::instrument_count: t.put("instrument count ").number(f.a).put(" is above 128"); return;
    case ModuleFaultCode::flag_bits: t.put("flags ").hex(f.a).put(" set bits 3..7, which must be 0"); return;
    case ModuleFaultCode::pitch_range:
        t.put("min pitch ").number(f.a).put(" is above max pitch ").number(f.b);
        return;
    case ModuleFaultCode::sample_data_outside:
        // The one fault that uses all three numbers; the byte count covers 8-bit and 16-bit data
        // together.
        t.put("sample data (").number(f.a).put(" bytes at offset ").hex(f.b);
        t.put(") runs past the end of the module (").number(f.c).put(" bytes)");
        return;
    case ModuleFaultCode::sample_data_align:
        t.put("sample data length ").number(f.a).put(" is not a multiple of 16");
        return;
    case ModuleFaultCode::sample_data_size:
        t.put("sample data length ").number(f.a).put(" does not fit the card's 1 MB");
        return;
    case ModuleFaultCode::order_no_pattern:
        // Here subject is the position in the order list and a the pattern it names.
        t.put("order ").number(f.subject).put(" names pattern ").number(f.a).put(", which has no data");
        return;
    case ModuleFaultCode::pattern_outside:
        pattern(t, f).put(" at offset ").hex(f.a).put(" lies outside the module");
        return;
    case ModuleFaultCode::pattern_no_rows: pattern(t, f).put(" has no rows"); return;
    case ModuleFaultCode::row_past_end: row(t, f).put(" runs past the end of the module"); return;
    case ModuleFaultCode::row_channel_range:
        row(t, f).put(": channel ").number(f.a).put(" is not below the channel count ").number(f.b);
        return;
    case ModuleFaultCode::row_channel_order:
        // Both numbers are equal when a channel appears twice in a row.
        row(t, f).put(": channel ").number(f.a).put(" follows channel ").number(f.b).put(" (entries must ascend)");
        return;
    case ModuleFaultCode::row_note:
        row(t, f).put(": channel ").number(f.a).put(" has note ").number(f.b).put(", not 0..97");
        return;
    case ModuleFaultCode::instrument_missing: instrument(t, f).put(" has no record"); return;
    case ModuleFaultCode::instrument_outside:
        instrument(t, f).put(" record at offset ").hex(f.a).put(" runs past the end of the module");
        return;
    case ModuleFaultCode::sample_headers_outside:
        instrument(t, f).put(" has ").number(f.a).put(" sample headers, which run past the end of the module");
        return;
    case ModuleFaultCode::autovib_wave:
        instrument(t, f).put(" auto-vibrato wave ").number(f.a).put(" is not 0..3");
        return;
    case ModuleFaultCode::autovib_sweep:
        instrument(t, f).put(" auto-vibrato sweep ").number(f.a).put(" is above 127");
        return;
    // 11 is the last point's index, not the number of points, which may be 12.
    case ModuleFaultCode::envelope_count: envelope(t, f).put(" count ").number(f.a).put(" is above 11"); return;
    case ModuleFaultCode::envelope_loop_start:
        envelope(t, f).put(" loop start ").number(f.a).put(" is past its last point ").number(f.b);
        return;
    case ModuleFaultCode::envelope_value:
        envelope(t, f).put(" point ").number(f.index).put(" has value ").number(f.a).put(", not 0..64");
        return;
    case ModuleFaultCode::envelope_ticks:
        // The limit comes with the fault because it differs by envelope: 32767 ticks for volume,
        // 127 for panning.
        envelope(t, f).put(" point ").number(f.index).put(" lasts ").number(f.a).put(" ticks, not 1..").number(f.b);
        return;
    case ModuleFaultCode::voice_mode:
        sample(t, f).put(" voice mode ").hex(f.a).put(" sets bits other than 16-bit, loop, bidirectional");
        return;
    case ModuleFaultCode::card_address:
        sample(t, f).put(" ").put(address_field(f.part)).put(" ").hex(f.a).put(" lies outside the card's 1 MB");
        return;
    }
    // Reached only by a code value that has no case above. Without a default label, compilers that
    // check enum switches can point out a new code that lacks a sentence.
    t.put("unknown fault");
}

}  // namespace

// The returned length leaves out the terminating zero and, for a cut sentence, counts only what
// was kept.
size_t module_fault_text(const ModuleFault& fault, char* text, size_t capacity) {
    Text t{text, capacity};
    sentence(t, fault);
    return t.finish();
}
