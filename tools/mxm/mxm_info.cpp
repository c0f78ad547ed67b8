// mxm info FILE: the header, order list, instruments with their samples, the
// subsongs and the bounds check's verdict; an XM or MOD song as the module
// its import makes. Reads only what lies inside the file, so it
// prints what it can of a broken module before naming its fault.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>

#include "formats/song_import.h"
#include "host/song/song_source.h"
#include "host/song/song_subsongs.h"
#include "player/module_check.h"
#include "player/mxm_format.h"
#include "tools/mxm/mxm_commands.h"

namespace {

// Prints a module's structures to standard output and ends with a verdict, while faults go to
// standard error. run_info reads the input, converts it in memory when it is a known song format
// without the module magic, and copies out the header that drives the order, pattern and
// instrument printers. These run before module_check, so they clamp counts and test file offsets
// with inside() before reading there. Subsongs are looked for only once the check has passed.
std::string hex(uint32_t value, int digits) {
    char text[16];
    // digits is a minimum width: hex(0x12345, 4) still gives 0x12345. The longest result, 0x and
    // eight digits, fits the buffer.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Subtracts instead of adding offset and size, so huge values from a broken file cannot wrap
// round. With length 12, offset 10 and size 4, only 2 bytes remain and the answer is false; the
// first test keeps length - offset from going below zero.
bool inside(uint64_t offset, uint64_t size, size_t length) { return offset <= length && size <= length - offset; }

std::string flag_words(uint8_t flags) {
    std::string words = flags & kFlagLinear ? "linear mode" : "period mode";
    if (flags & kFlagKeepPanning) words += ", new notes keep the channel panning";
    if (flags & kFlagDelta) words += ", delta-coded samples";
    return words;
}

void print_header(std::ostream& out, const ModuleHeader& h) {
    // The header is not checked yet, so the panning loop stops at 32 entries whatever channel
    // count it claims.
    uint32_t channels = h.channel_count < 32 ? h.channel_count : 32;
    out << "header\n"
        << "  order count       " << h.order_count << "\n"
        << "  restart order     " << h.restart_order << "\n"
        << "  channels          " << h.channel_count << "\n"
        << "  patterns          " << h.pattern_count << "\n"
        << "  instruments       " << h.instrument_count << "\n"
        << "  initial speed     " << int(h.initial_speed) << "\n"
        << "  initial BPM       " << int(h.initial_bpm) << "\n"
        << "  flags             " << hex(h.flags, 2) << " (" << flag_words(h.flags) << ")\n"
        << "  sample data       " << h.sample8_bytes << " 8-bit bytes and " << h.sample16_count
        << " 16-bit words at " << hex(h.sample_data_offset, 4) << "\n"
        << "  pitch limits      " << h.min_pitch << " .. " << h.max_pitch << "\n"
        << "  initial panning  ";
    for (uint32_t i = 0; i < channels; ++i) out << " " << int(h.initial_panning[i]);
    out << "\n";
}

void print_orders(std::ostream& out, const ModuleHeader& h, size_t length, const uint8_t* data) {
    uint32_t count = h.order_count < kMaxOrders ? h.order_count : kMaxOrders;
    out << "orders\n ";
    for (uint32_t i = 0; i < count; ++i) out << " " << int(h.order_list[i]);
    out << "\npatterns\n";
    std::set<uint32_t> listed;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t p = h.order_list[i];
        // A pattern is listed once, where the orders first name it: orders 1, 0, 1 list pattern 1,
        // then pattern 0.
        if (!listed.insert(p).second) continue;
        uint32_t offset = h.pattern_offsets[p];
        out << "  pattern " << p << " at " << hex(offset, 4);
        // Offset 0 marks no pattern data to read here; the line then ends without a row count, as
        // it does for an offset outside the file.
        if (offset != 0 && inside(offset, 4, length)) {
            uint32_t rows;
            // Copied instead of read through a cast pointer, since the offset need not be aligned
            // for a uint32_t.
            std::memcpy(&rows, data + offset, 4);
            out << ": " << rows << " rows";
        }
        out << "\n";
    }
}

std::string mode_words(uint8_t mode) {
    std::string words = mode & kVoiceMode16Bit ? "16-bit" : "8-bit";
    // The bidirectional bit is named only together with the loop bit; alone it prints nothing.
    if (mode & kVoiceModeLoop) words += mode & kVoiceModeBidirectional ? ", bidirectional loop" : ", loop";
    return words;
}

void print_sample(std::ostream& out, uint32_t index, const SampleHeader& s) {
    out << "    sample " << index << ": start " << hex(read_u24(s.start), 6) << ", loop " << hex(read_u24(s.loop_start), 6)
        << ", end " << hex(read_u24(s.end), 6) << ", " << mode_words(s.voice_mode) << ", volume "
        << int(s.default_volume) << ", panning " << int(s.default_panning) << ", relative pitch "
        << s.relative_pitch << "\n";
}

void print_envelope(std::ostream& out, const char* name, uint8_t count, uint8_t sustain, uint8_t loop_start,
                    uint8_t loop_end, const EnvelopePoint* points) {
    out << "    " << name << ":";
    // count is used as the index of the last point, so 3 prints four points. Anything from 12 up
    // stops at index 11, which keeps the loop to twelve points.
    uint32_t last = count < 12 ? count : 11;
    for (uint32_t k = 0; k <= last; ++k) out << " (" << points[k].ticks << ", " << (points[k].value & 0xFF) << ")";
    // A sustain or loop end beyond count names no point of the envelope and is left out.
    if (sustain <= count) out << ", sustain " << int(sustain);
    if (loop_end <= count) out << ", loop " << int(loop_start) << ".." << int(loop_end);
    out << "\n";
}

void print_instrument(std::ostream& out, uint32_t number, const uint8_t* data, size_t length, uint32_t offset) {
    out << "  instrument " << number << " at " << hex(offset, 4);
    // Offset 0 gets the same message as one past the end, and the whole record must fit before it
    // is copied.
    if (offset == 0 || !inside(offset, sizeof(InstrumentRecord), length)) {
        out << ": outside the module\n";
        return;
    }
    InstrumentRecord r;
    std::memcpy(&r, data + offset, sizeof r);
    out << ": " << r.sample_count << " samples, fadeout " << r.fadeout << ", auto-vibrato wave "
        << int(r.autovib_wave) << " sweep " << int(r.autovib_sweep) << " depth " << int(r.autovib_depth) << " rate "
        << int(r.autovib_rate) << "\n";
    print_envelope(out, "volume envelope", r.vol_env_count, r.vol_env_sustain, r.vol_env_loop_start,
                   r.vol_env_loop_end, r.vol_env_points);
    print_envelope(out, "panning envelope", r.pan_env_count, r.pan_env_sustain, r.pan_env_loop_start,
                   r.pan_env_loop_end, r.pan_env_points);
    for (uint32_t i = 0; i < r.sample_count; ++i) {
        // Sample headers follow the instrument record directly. The sum is made in 64 bits, so a
        // large offset cannot wrap back into the file.
        uint64_t at = uint64_t(offset) + sizeof r + uint64_t(i) * sizeof(SampleHeader);
        if (!inside(at, sizeof(SampleHeader), length)) {
            out << "    sample " << i << ": outside the module\n";
            // Later headers lie further on still, so one outside ends the list; this also bounds
            // the loop when sample_count is nonsense.
            return;
        }
        SampleHeader s;
        std::memcpy(&s, data + at, sizeof s);
        print_sample(out, i, s);
    }
}

void print_instruments(std::ostream& out, const ModuleHeader& h, const uint8_t* data, size_t length) {
    out << "instruments\n";
    uint32_t count = h.instrument_count < kMaxInstruments ? h.instrument_count : kMaxInstruments;
    // Instruments are numbered from 1, while their offsets are stored from index 0.
    for (uint32_t n = 1; n <= count; ++n) print_instrument(out, n, data, length, h.instrument_offsets[n - 1]);
}

bool has_mxm_magic(const std::vector<uint8_t>& bytes) {
    // Compares four bytes, the three letters and the literal's closing zero.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "MXM", 4) == 0;
}

void print_subsongs(std::ostream& out, const host::SubsongList& list) {
    out << "subsongs\n";
    for (size_t i = 0; i < list.subsongs.size(); ++i) {
        const host::Subsong& s = list.subsongs[i];
        char length[64];
        std::snprintf(length, sizeof length, "%.3f s", host::song_seconds(s.song_clocks));
        out << "  " << i + 1 << ": from order " << s.start_order << ", " << length << " (" << s.ticks << " ticks"
            << (s.no_end ? ", no end within an hour" : "") << "), orders";
        for (uint32_t order : s.orders) out << " " << order;
        out << "\n";
    }
}

// An XM or MOD song imported in memory, through the same entry as render
// and play: its warnings, then the module it would write.
bool import_for_info(const std::string& path, std::vector<uint8_t>& bytes) {
    std::cout << path << ": " << bytes.size() << " bytes, a song to import\n";
    // bytes is given away here, so its size is printed first. After a failure the caller must not
    // use it again; on success it is refilled with the imported module.
    host::SongSource source = host::song_from_bytes(path, std::move(bytes));
    for (const std::string& w : source.warnings) std::cout << "warning: " << w << "\n";
    if (!source.ok) {
        std::cout << "verdict: cannot import\n";
        std::cerr << source.error << "\n";
        return false;
    }
    bytes = std::move(source.module);
    std::cout << "imported as an MXM module of " << bytes.size() << " bytes (what import writes)\n";
    return true;
}

int run_info(const std::string& file) {
    const std::string path = file == "-" ? "standard input" : file;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!mxm_read_file(file, bytes, error)) {
        std::cerr << "mxm info: " << error << "\n";
        return kExitInvalidModule;
    }
    // The magic is tested first, so a module is never imported. Input that is neither a module nor
    // a known song goes on unchanged, for module_check to judge.
    if (!has_mxm_magic(bytes) && formats::song_format_known(bytes.data(), bytes.size())) {
        if (!import_for_info(path, bytes)) return kExitInvalidModule;
    } else {
        std::cout << path << ": " << bytes.size() << " bytes\n";
    }
    // A file too short for a header prints no structures but still gets its verdict below.
    if (bytes.size() >= sizeof(ModuleHeader)) {
        ModuleHeader h;
        std::memcpy(&h, bytes.data(), sizeof h);
        print_header(std::cout, h);
        print_orders(std::cout, h, bytes.size(), bytes.data());
        print_instruments(std::cout, h, bytes.data(), bytes.size());
    }
    ModuleCheck check = module_check(bytes.data(), bytes.size());
    if (!check.ok) {
        std::cout << "verdict: invalid\n";
        std::cerr << path << ": " << check.fault << "\n";
        return kExitInvalidModule;
    }
    // Runs on checked bytes only. Failing to find subsongs is reported but changes neither the
    // verdict nor the exit code.
    const host::SubsongList subsongs = host::song_subsongs(bytes);
    if (subsongs.ok) {
        print_subsongs(std::cout, subsongs);
    } else {
        std::cout << "subsongs: not found (" << subsongs.error << ")\n";
    }
    std::cout << "verdict: valid\n";
    return kExitValid;
}

}  // namespace

void mxm_add_info(CLI::App& app, MxmRun& run) {
    CLI::App* info = app.add_subcommand("info", "Print a song's header, orders, instruments and subsongs, and check "
                                                "it (an XM, MOD, S3M or IT song as the MXM module it imports to)");
    // Shared with the callbacks, because the option writes into this string during parsing and the
    // action reads it after this function has returned.
    auto path = std::make_shared<std::string>();
    info->add_option("FILE", *path, "the song: an MXM module, or an XM, S3M, IT or MOD song shown as its import; - "
                                    "reads standard input")
        ->required()->type_name("");
    info->callback([&run, path] { run = [path] { return run_info(*path); }; });
}
