// Small S3M and IT files built in memory for the import tests, byte for
// byte as Scream Tracker 3 and Impulse Tracker store them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/formats/tracker_builders.h"

namespace tracker {

// Turns plain structs into complete S3M and IT file images. Both build methods write the header
// and orders, reserve a zeroed offset table, then fill its entries as each block is placed. Sample
// records are reserved before the patterns, and the sample data comes last, when each record is
// filled in with its data's position. S3M offsets count 16-byte units, so its blocks are padded,
// while IT offsets count bytes. Values are not validated, which lets tests describe songs an
// importer must refuse.
inline void pad_to(std::vector<uint8_t>& out, size_t multiple) {
    while (out.size() % multiple) out.push_back(0);
}
// Overwrites bytes that already exist, low byte first; out must reach at + 1, since the indexing
// is unchecked. Bits above the low 16 are dropped.
inline void put_at16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
inline void put_at32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put_at16(out, at, v & 0xFFFF);
    put_at16(out, at + 2, v >> 16);
}

// A note of 255 means no note, and 254 is a cut. Note and instrument are written for every cell in
// the map; the volume is left out at 255, and the command with its param at 0.
struct S3mCell {
    uint8_t note = 255, instrument = 0, volume = 255, command = 0, param = 0;
};

struct S3mSample {
    std::vector<int16_t> frames;  // 8-bit ones in -128..127
    // A stereo sample gets a silent second channel of the same length; frames holds the first one
    // only.
    bool sixteen_bit = false, loop = false, stereo = false;
    // loop_end is the frame after the last one looped.
    uint32_t loop_start = 0, loop_end = 0;
    uint8_t volume = 64, type = 1, pack = 0;
    // The rate in Hz at which C-4 plays the sample; 2 * 8363 raises it an octave.
    uint32_t c2spd = 8363;
};

struct S3mSong {
    uint32_t channels = 4;  // settings L1, R1, L2, R2, ...
    std::vector<uint8_t> orders = {0, 255};
    uint16_t flags = 0, tracker = 0x1320, sample_format = 2;  // 2: unsigned samples
    // The top bit of master_volume is the stereo flag; without it the importer's tests expect
    // every channel in the centre.
    uint8_t global_volume = 64, speed = 6, tempo = 125, master_volume = 0x80 | 48;
    std::vector<uint8_t> pan_table;  // 32 entries when given
    std::vector<uint8_t> channel_settings;  // overrides the default when given
    std::vector<S3mSample> samples;
    // Keyed by (row, channel), so the map's order is also the order in which a row's entries are
    // stored.
    std::vector<std::map<std::pair<uint32_t, uint32_t>, S3mCell>> patterns = {{}};

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        put_text(out, "s3m song", 28);
        out.insert(out.end(), {0x1A, 16, 0, 0});
        put16le(out, uint32_t(orders.size()));
        put16le(out, uint32_t(samples.size()));
        put16le(out, uint32_t(patterns.size()));
        put16le(out, flags);
        put16le(out, tracker);
        put16le(out, sample_format);
        put_text(out, "SCRM", 4);
        // The value 252 in the last byte announces a pan table behind the offset table.
        out.insert(out.end(), {global_volume, speed, tempo, master_volume, 0, uint8_t(pan_table.empty() ? 0 : 252)});
        out.resize(0x40, 0);
        for (uint32_t c = 0; c < 32; ++c) {
            // Even channels take left settings from 0 and odd ones right settings from 8: channels
            // 0 to 3 become 0, 8, 1, 9. 255 marks a channel as unused.
            uint8_t setting = c < channels ? uint8_t(c % 2 ? 8 + c / 2 : c / 2) : 255;
            // A short channel_settings list replaces only the first channels; the others keep the
            // default.
            out.push_back(c < channel_settings.size() ? channel_settings[c] : setting);
        }
        out.insert(out.end(), orders.begin(), orders.end());
        size_t pointers = out.size();
        // Two bytes an entry, samples first and patterns after them. The pan table must follow
        // directly, before any padding.
        out.resize(out.size() + 2 * (samples.size() + patterns.size()), 0);
        out.insert(out.end(), pan_table.begin(), pan_table.end());
        pad_to(out, 16);
        std::vector<size_t> records;
        for (size_t i = 0; i < samples.size(); ++i) {
            // The division is exact because the output was padded to 16 and each record is 0x50
            // bytes, itself a multiple of 16.
            put_at16(out, pointers + 2 * i, uint32_t(out.size() / 16));
            records.push_back(out.size());
            out.resize(out.size() + 0x50, 0);
        }
        for (size_t p = 0; p < patterns.size(); ++p) {
            put_at16(out, pointers + 2 * (samples.size() + p), uint32_t(out.size() / 16));
            pattern(out, patterns[p]);
            pad_to(out, 16);
        }
        // Sample data ends the file, so a test that trims the last bytes cuts into the last sample
        // and leaves the patterns whole.
        for (size_t i = 0; i < samples.size(); ++i) sample(out, records[i], samples[i]);
        return out;
    }

    // Writes 64 packed rows behind a length word, which is stored as 0 first and patched once the
    // size is known.
    static void pattern(std::vector<uint8_t>& out, const std::map<std::pair<uint32_t, uint32_t>, S3mCell>& cells) {
        size_t start = out.size();
        put16le(out, 0);
        for (uint32_t row = 0; row < 64; ++row) {
            for (const auto& [at, c] : cells) {
                if (at.first != row) continue;
                // The low five bits hold the channel, which must be below 32. 0x20 announces note
                // and instrument, 0x40 a volume, 0x80 a command: channel 1 with a volume and no
                // command gives 0x61.
                uint8_t what = uint8_t(at.second) | 0x20 | (c.volume != 255 ? 0x40 : 0) | (c.command ? 0x80 : 0);
                out.push_back(what);
                out.insert(out.end(), {c.note, c.instrument});
                if (c.volume != 255) out.push_back(c.volume);
                if (c.command) out.insert(out.end(), {c.command, c.param});
            }
            out.push_back(0);
        }
        // The length counts its own two bytes: a pattern without cells stores 2 + 64 = 66.
        put_at16(out, start, uint32_t(out.size() - start));
    }

    void sample(std::vector<uint8_t>& out, size_t record, const S3mSample& s) const {
        pad_to(out, 16);
        size_t data = out.size();
        for (int c = 0; c < (s.stereo ? 2 : 1); ++c) {
            for (int16_t f : s.frames) {
                // 8-bit frames move to the high byte, so one flip of the top bit makes either
                // width unsigned. -100 becomes 0x9C00, then 0x1C00, and is stored as 0x1C, which
                // is -100 + 128.
                uint16_t v = uint16_t(s.sixteen_bit ? f : f << 8);
                if (sample_format == 2) v ^= 0x8000;
                if (s.sixteen_bit) put16le(out, c ? 0 : v);
                else out.push_back(c ? 0 : uint8_t(v >> 8));
            }
        }
        out[record] = s.type;
        // The position in 16-byte units is split, its high byte standing before its low word: data
        // at 0x123450 is unit 0x12345, stored as 0x01 and then 0x2345.
        out[record + 0x0D] = uint8_t(data >> 20);
        put_at16(out, record + 0x0E, uint32_t(data >> 4));
        // Lengths and loop points count frames, not bytes, whatever the sample's width.
        put_at32(out, record + 0x10, uint32_t(s.frames.size()));
        put_at32(out, record + 0x14, s.loop_start);
        put_at32(out, record + 0x18, s.loop_end);
        out[record + 0x1C] = s.volume;
        out[record + 0x1E] = s.pack;
        out[record + 0x1F] = uint8_t((s.loop ? 1 : 0) | (s.stereo ? 2 : 0) | (s.sixteen_bit ? 4 : 0));
        put_at32(out, record + 0x20, s.c2spd);
        // Copied byte by byte to leave out the string's closing zero.
        for (size_t i = 0; i < 4; ++i) out[record + 0x4C + i] = uint8_t("SCRS"[i]);
    }
};

struct ItCell {
    int note = -1, instrument = -1, volume = -1;  // -1: not given
    // With command 0 neither byte is written, so a param alone has no effect.
    uint8_t command = 0, param = 0;
};

struct ItSample {
    std::vector<int16_t> frames;  // 8-bit ones in -128..127
    bool sixteen_bit = false;
    uint8_t loop = 0;  // 0 none, 1 forward, 2 ping-pong
    uint32_t loop_start = 0, loop_end = 0;
    uint8_t volume = 64, global_volume = 64, pan = 32;
    bool pan_used = false;
    uint32_t c5speed = 8363;
    // These bytes are stored untouched. frames must still be filled, since the record takes its
    // length and its sample-present bit from there.
    std::vector<uint8_t> compressed{};  // when given: stored as this compressed data
    // Only sets a flag in the record; the compressed data has to be in the matching form already.
    bool it215 = false;
    uint8_t vib_speed = 0, vib_depth = 0, vib_rate = 0, vib_type = 0;
};

struct ItEnvelope {
    uint8_t flags = 0;  // 1 on, 2 loop, 4 sustain loop
    std::vector<std::pair<int8_t, uint16_t>> nodes;  // (value, tick)
    uint8_t loop_start = 0, loop_end = 0, sustain_start = 0, sustain_end = 0;
};

struct ItInstrument {
    // Indexed by the note played; each pair gives the note to sound and the sample to use, so one
    // instrument can spread over several samples.
    std::array<std::pair<uint8_t, uint8_t>, 120> keyboard{};  // (note, sample) per note
    uint16_t fadeout = 0;
    // In an instrument the 0x80 bit of pan switches the default pan off, the reverse of its
    // meaning in a sample record.
    uint8_t nna = 0, global_volume = 128, pan = 0x80 | 32;
    ItEnvelope volume, panning, pitch;
    // Every note playing itself on sample.
    static ItInstrument on(uint8_t sample) {
        ItInstrument ins;
        for (uint8_t n = 0; n < 120; ++n) ins.keyboard[n] = {n, sample};
        return ins;
    }
};

struct ItSong {
    uint16_t flags = 0x01 | 0x08;  // stereo, linear slides
    uint16_t compatible = 0x214;
    uint8_t global_volume = 128, speed = 6, tempo = 125;
    // All 64 channels start at 32, the centre of the range 0 to 64; the lambda is needed because a
    // braced list would set only the entries it names.
    std::array<uint8_t, 64> pans = [] {
        std::array<uint8_t, 64> p{};
        p.fill(32);
        return p;
    }();
    std::vector<uint8_t> orders = {0, 255};
    std::vector<ItSample> samples;
    std::vector<ItInstrument> instruments;  // instrument mode when flags has 0x04
    struct Pattern {
        uint16_t rows = 64;
        std::map<std::pair<uint32_t, uint32_t>, ItCell> cells;  // (row, channel)
    };
    std::vector<Pattern> patterns = {Pattern{}};

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        put_text(out, "IMPM", 4);
        put_text(out, "it song", 26);
        put16le(out, 0x0410);
        put16le(out, uint32_t(orders.size()));
        put16le(out, uint32_t(instruments.size()));
        put16le(out, uint32_t(samples.size()));
        put16le(out, uint32_t(patterns.size()));
        put16le(out, 0x0214);
        put16le(out, compatible);
        put16le(out, flags);
        put16le(out, 0);
        out.insert(out.end(), {global_volume, 48, speed, tempo, 128, 0});
        out.resize(0x40, 0);
        out.insert(out.end(), pans.begin(), pans.end());
        // Fills the 64 channel volumes from 0x80 up to 0xC0 with 64, their full value. The orders
        // start right after them.
        out.resize(0xC0, 64);
        out.insert(out.end(), orders.begin(), orders.end());
        size_t table = out.size();
        // Four bytes an entry, in the fixed order instruments, samples, patterns; the index sums
        // below depend on it.
        out.resize(out.size() + 4 * (instruments.size() + samples.size() + patterns.size()), 0);
        for (size_t i = 0; i < instruments.size(); ++i) {
            put_at32(out, table + 4 * i, uint32_t(out.size()));
            instrument(out, instruments[i]);
        }
        std::vector<size_t> records;
        for (size_t i = 0; i < samples.size(); ++i) {
            put_at32(out, table + 4 * (instruments.size() + i), uint32_t(out.size()));
            records.push_back(out.size());
            out.resize(out.size() + 0x50, 0);
        }
        for (size_t p = 0; p < patterns.size(); ++p) {
            put_at32(out, table + 4 * (instruments.size() + samples.size() + p), uint32_t(out.size()));
            pattern(out, patterns[p]);
        }
        for (size_t i = 0; i < samples.size(); ++i) sample(out, records[i], samples[i]);
        return out;
    }

    // Takes 82 bytes whatever the number of nodes: 6 of settings, 25 slots of 3 bytes with the
    // unused ones zero, and a closing byte. The instrument's layout relies on that size.
    static void envelope(std::vector<uint8_t>& out, const ItEnvelope& e) {
        out.insert(out.end(), {e.flags, uint8_t(e.nodes.size()), e.loop_start, e.loop_end, e.sustain_start, e.sustain_end});
        for (size_t k = 0; k < 25; ++k) {
            auto node = k < e.nodes.size() ? e.nodes[k] : std::pair<int8_t, uint16_t>{0, 0};
            out.push_back(uint8_t(node.first));
            put16le(out, node.second);
        }
        out.push_back(0);
    }

    static void instrument(std::vector<uint8_t>& out, const ItInstrument& ins) {
        size_t start = out.size();
        put_text(out, "IMPI", 4);
        // Leaves the file name field zero and moves on to 0x11, where the new-note action stands.
        out.resize(start + 0x11, 0);
        out.push_back(ins.nna);
        out.insert(out.end(), {0, 0});
        put16le(out, ins.fadeout);
        out.insert(out.end(), {60, 0, ins.global_volume, ins.pan});
        out.resize(start + 0x20, 0);
        put_text(out, "instrument", 26);
        out.resize(start + 0x40, 0);
        for (const auto& [note, sample] : ins.keyboard) out.insert(out.end(), {note, sample});
        envelope(out, ins.volume);
        envelope(out, ins.panning);
        envelope(out, ins.pitch);
        // The parts add up to 64 + 240 + 3 * 82 = 550 bytes; the last four are padding up to the
        // record's full size.
        out.resize(start + 554, 0);
    }

    static void pattern(std::vector<uint8_t>& out, const Pattern& p) {
        size_t start = out.size();
        put16le(out, 0);
        put16le(out, p.rows);
        put32le(out, 0);
        for (uint32_t row = 0; row < p.rows; ++row) {
            for (const auto& [at, c] : p.cells) {
                if (at.first != row) continue;
                uint8_t mask = uint8_t((c.note >= 0 ? 1 : 0) | (c.instrument >= 0 ? 2 : 0) | (c.volume >= 0 ? 4 : 0) |
                                       (c.command ? 8 : 0));
                // Channels are stored from 1 because a zero byte ends the row: channel 0 becomes
                // 0x81. The 0x80 bit says a mask byte follows, and setting it each time means no
                // entry relies on an earlier mask.
                out.push_back(uint8_t((at.second + 1) | 0x80));
                out.push_back(mask);
                if (c.note >= 0) out.push_back(uint8_t(c.note));
                if (c.instrument >= 0) out.push_back(uint8_t(c.instrument));
                if (c.volume >= 0) out.push_back(uint8_t(c.volume));
                if (c.command) out.insert(out.end(), {c.command, c.param});
            }
            out.push_back(0);
        }
        // Unlike S3M, the length leaves out the 8-byte pattern header: 64 rows without cells store
        // 64.
        put_at16(out, start, uint32_t(out.size() - start - 8));
    }

    static void sample(std::vector<uint8_t>& out, size_t record, const ItSample& s) {
        size_t data = out.size();
        if (!s.compressed.empty()) {
            out.insert(out.end(), s.compressed.begin(), s.compressed.end());
        } else {
            // Frames are written signed and unchanged, which the low bit at 0x2E declares.
            for (int16_t f : s.frames) {
                if (s.sixteen_bit) put16le(out, uint16_t(f));
                else out.push_back(uint8_t(f));
            }
        }
        for (size_t i = 0; i < 4; ++i) out[record + i] = uint8_t("IMPS"[i]);
        out[record + 0x11] = s.global_volume;
        // A ping-pong loop needs both the loop bit 0x10 and 0x40, while a forward loop sets 0x10
        // alone.
        out[record + 0x12] = uint8_t((s.frames.empty() ? 0 : 1) | (s.sixteen_bit ? 2 : 0) | (s.compressed.empty() ? 0 : 8) |
                                     (s.loop ? 0x10 : 0) | (s.loop == 2 ? 0x40 : 0));
        out[record + 0x13] = s.volume;
        out[record + 0x2E] = uint8_t(1 | (s.it215 ? 4 : 0));  // signed
        // Here the top bit turns the sample's own pan on.
        out[record + 0x2F] = uint8_t(s.pan | (s.pan_used ? 0x80 : 0));
        put_at32(out, record + 0x30, uint32_t(s.frames.size()));
        put_at32(out, record + 0x34, s.loop_start);
        put_at32(out, record + 0x38, s.loop_end);
        put_at32(out, record + 0x3C, s.c5speed);
        // A plain byte offset from the start of the file, so IT data needs no alignment.
        put_at32(out, record + 0x48, uint32_t(data));
        out[record + 0x4C] = s.vib_speed;
        out[record + 0x4D] = s.vib_depth;
        out[record + 0x4E] = s.vib_rate;
        out[record + 0x4F] = s.vib_type;
    }
};

}  // namespace tracker
