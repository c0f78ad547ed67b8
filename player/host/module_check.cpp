// The bounds check's fault in plain words, for the tools and the host.
#include "player/module_check.h"

#include <string>

namespace {

using std::to_string;

std::string hex(int64_t value) {
    const char* digits = "0123456789ABCDEF";
    uint64_t rest = uint64_t(value);
    std::string text;
    do {
        text.insert(text.begin(), digits[rest & 0xF]);
        rest >>= 4;
    } while (rest != 0);
    return "0x" + text;
}

std::string number(int64_t value) { return to_string(value); }

std::string envelope_name(const ModuleFault& f) {
    return "instrument " + number(f.subject) +
           (f.part == kFaultVolumeEnvelope ? " volume envelope" : " panning envelope");
}

std::string sample_name(const ModuleFault& f) {
    return "instrument " + number(f.subject) + " sample " + number(f.index);
}

const char* address_field(uint8_t part) {
    if (part == kFaultSampleStart) return "start";
    if (part == kFaultSampleEnd) return "end";
    return "loop start";
}

std::string sentence(const ModuleFault& f) {
    const std::string pattern = "pattern " + number(f.subject);
    const std::string row = pattern + " row " + number(f.index);
    const std::string instrument = "instrument " + number(f.subject);
    switch (f.code) {
    case ModuleFaultCode::none: return "";
    case ModuleFaultCode::short_header:
        return "the module is " + number(f.a) + " bytes, shorter than its 1872-byte header";
    case ModuleFaultCode::no_magic: return "the module does not begin with \"MXM\" and a zero byte";
    case ModuleFaultCode::order_count: return "order count " + number(f.a) + " is not 1..256";
    case ModuleFaultCode::restart_order:
        return "restart order " + number(f.a) + " is not below the order count " + number(f.b);
    case ModuleFaultCode::channel_count: return "channel count " + number(f.a) + " is not 1..32";
    case ModuleFaultCode::bpm_zero: return "initial BPM is 0";
    case ModuleFaultCode::instrument_count: return "instrument count " + number(f.a) + " is above 128";
    case ModuleFaultCode::flag_bits: return "flags " + hex(f.a) + " set bits 3..7, which must be 0";
    case ModuleFaultCode::pitch_range:
        return "min pitch " + number(f.a) + " is above max pitch " + number(f.b);
    case ModuleFaultCode::sample_data_outside:
        return "sample data (" + number(f.a) + " bytes at offset " + hex(f.b) +
               ") runs past the end of the module (" + number(f.c) + " bytes)";
    case ModuleFaultCode::sample_data_align:
        return "sample data length " + number(f.a) + " is not a multiple of 16";
    case ModuleFaultCode::sample_data_size:
        return "sample data length " + number(f.a) + " does not fit the card's 1 MB";
    case ModuleFaultCode::order_no_pattern:
        return "order " + number(f.subject) + " names pattern " + number(f.a) + ", which has no data";
    case ModuleFaultCode::pattern_outside:
        return pattern + " at offset " + hex(f.a) + " lies outside the module";
    case ModuleFaultCode::pattern_no_rows: return pattern + " has no rows";
    case ModuleFaultCode::row_past_end: return row + " runs past the end of the module";
    case ModuleFaultCode::row_channel_range:
        return row + ": channel " + number(f.a) + " is not below the channel count " + number(f.b);
    case ModuleFaultCode::row_channel_order:
        return row + ": channel " + number(f.a) + " follows channel " + number(f.b) + " (entries must ascend)";
    case ModuleFaultCode::row_note:
        return row + ": channel " + number(f.a) + " has note " + number(f.b) + ", not 0..97";
    case ModuleFaultCode::instrument_missing: return instrument + " has no record";
    case ModuleFaultCode::instrument_outside:
        return instrument + " record at offset " + hex(f.a) + " runs past the end of the module";
    case ModuleFaultCode::sample_headers_outside:
        return instrument + " has " + number(f.a) + " sample headers, which run past the end of the module";
    case ModuleFaultCode::autovib_wave:
        return instrument + " auto-vibrato wave " + number(f.a) + " is not 0..3";
    case ModuleFaultCode::autovib_sweep:
        return instrument + " auto-vibrato sweep " + number(f.a) + " is above 127";
    case ModuleFaultCode::envelope_count:
        return envelope_name(f) + " count " + number(f.a) + " is above 11";
    case ModuleFaultCode::envelope_loop_start:
        return envelope_name(f) + " loop start " + number(f.a) + " is past its last point " + number(f.b);
    case ModuleFaultCode::envelope_value:
        return envelope_name(f) + " point " + number(f.index) + " has value " + number(f.a) + ", not 0..64";
    case ModuleFaultCode::envelope_ticks:
        return envelope_name(f) + " point " + number(f.index) + " lasts " + number(f.a) + " ticks, not 1.." +
               number(f.b);
    case ModuleFaultCode::voice_mode:
        return sample_name(f) + " voice mode " + hex(f.a) + " sets bits other than 16-bit, loop, bidirectional";
    case ModuleFaultCode::card_address:
        return sample_name(f) + " " + address_field(f.part) + " " + hex(f.a) + " lies outside the card's 1 MB";
    }
    return "unknown fault";
}

}  // namespace

ModuleCheck module_check(const uint8_t* data, size_t length) {
    ModuleFault fault = module_find_fault(data, length);
    return {fault.code == ModuleFaultCode::none, sentence(fault)};
}
