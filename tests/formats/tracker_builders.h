// Small XM and MOD files built in memory for the import tests, byte for byte
// as the trackers store them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tracker {

// Turns plain structs, filled in by a test, into the bytes of a complete XM or MOD file. build()
// appends the fields in file order through the small put helpers, little-endian for XM and
// big-endian for MOD, then the patterns, then the sample data. Counts are taken from the vector
// sizes and values are cut to their field width without a check, so the caller keeps them in
// range. The defaults already make a complete song with one empty pattern, and build() is const,
// so a song can be altered and built again.
inline void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Low half first, so all four bytes run from low to high: 276 (0x114) becomes 14 01 00 00.
inline void put32le(std::vector<uint8_t>& out, uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
inline void put16be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// Writes exactly size bytes: longer text is cut and shorter text is padded with zeros. Text that
// fills the field gets no terminating zero.
inline void put_text(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

// The fields stand in file order, and tests fill them by position, so reordering them would change
// both the files and the expected cells.
struct XmCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct XmPattern {
    uint16_t rows = 64;
    // Only used cells are kept. Those at a row or channel outside the song are never looked up by
    // pattern(), so they vanish from the file.
    std::map<std::pair<uint32_t, uint32_t>, XmCell> cells;  // (row, channel)
    // Returns the pattern so that calls can be chained; a second call for the same place replaces
    // the cell.
    XmPattern& at(uint32_t row, uint32_t channel, XmCell cell) {
        cells[{row, channel}] = cell;
        return *this;
    }
};

struct XmEnvelope {
    // At most 12 points: envelope_points() writes 12 pairs, while the count byte is the size of
    // this vector.
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick position, value)
    uint8_t sustain = 0, loop_start = 0, loop_end = 0;
    uint8_t type = 0;  // bit 0 on, 1 sustain, 2 loop
};

struct XmSample {
    // For an 8-bit sample keep the values within -128..127, as only the low byte of each
    // difference is written.
    std::vector<int16_t> frames;
    bool sixteen_bit = false;
    uint8_t loop_type = 0;  // 0 none, 1 forward, 2 ping-pong
    uint32_t loop_start = 0, loop_length = 0;  // frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
};

struct XmInstrument {
    // All zero by default, which sends all 96 notes to the first sample.
    std::array<uint8_t, 96> keymap{};
    XmEnvelope volume, panning;
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
    uint16_t fadeout = 0;
    std::vector<XmSample> samples;
    std::string name = "instrument";
};

struct XmSong {
    uint16_t channels = 4;
    std::vector<uint8_t> orders = {0};
    uint16_t restart = 0;
    bool linear = true;
    uint16_t speed = 6, bpm = 125;
    std::vector<XmPattern> patterns = {XmPattern{}};
    std::vector<XmInstrument> instruments;
    std::string title = "test song";

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        put_text(out, "Extended Module: ", 17);
        put_text(out, title, 20);
        out.push_back(0x1A);
        put_text(out, "builder", 20);
        put16le(out, 0x0104);
        // The header size counts from this field itself: 4 bytes, eight 16-bit values and the
        // 256-byte order table make 276.
        put32le(out, 276);
        put16le(out, uint32_t(orders.size()));
        put16le(out, restart);
        put16le(out, channels);
        put16le(out, uint32_t(patterns.size()));
        put16le(out, uint32_t(instruments.size()));
        put16le(out, linear ? 1 : 0);
        put16le(out, speed);
        put16le(out, bpm);
        for (size_t i = 0; i < 256; ++i) out.push_back(i < orders.size() ? orders[i] : 0);
        for (const XmPattern& p : patterns) pattern(out, p);
        for (const XmInstrument& i : instruments) instrument(out, i);
        return out;
    }

    // An empty cell is the single byte 0x80, a packed cell with no fields after it; a used one is
    // five plain bytes. Its note must stay below 0x80, or it would read as a packing byte. Twenty
    // rows of six channels with one used cell take 119 + 5 = 124 bytes.
    void pattern(std::vector<uint8_t>& out, const XmPattern& p) const {
        std::vector<uint8_t> data;
        for (uint32_t row = 0; row < p.rows; ++row) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                auto found = p.cells.find({row, ch});
                if (found == p.cells.end()) {
                    data.push_back(0x80);
                    continue;
                }
                const XmCell& c = found->second;
                data.insert(data.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
            }
        }
        // The pattern header's length: 4 for this field, 1 for the packing type, 2 for the rows
        // and 2 for the data size.
        put32le(out, 9);
        out.push_back(0);
        put16le(out, p.rows);
        put16le(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }

    static void envelope_points(std::vector<uint8_t>& out, const XmEnvelope& e) {
        for (size_t k = 0; k < 12; ++k) {
            put16le(out, k < e.points.size() ? e.points[k].first : 0);
            put16le(out, k < e.points.size() ? e.points[k].second : 0);
        }
    }

    static void instrument(std::vector<uint8_t>& out, const XmInstrument& ins) {
        // Earlier patterns and instruments are already in out, so the header's padding below is
        // measured from here.
        size_t start = out.size();
        // Without samples the header ends after the sample count: 4 + 22 + 1 + 2 = 29 bytes.
        put32le(out, ins.samples.empty() ? 29 : 263);
        put_text(out, ins.name, 22);
        out.push_back(0);
        put16le(out, uint32_t(ins.samples.size()));
        if (ins.samples.empty()) return;
        // The size of each sample header written below: three 4-byte values, six single bytes and
        // a 22-byte name.
        put32le(out, 40);
        out.insert(out.end(), ins.keymap.begin(), ins.keymap.end());
        envelope_points(out, ins.volume);
        envelope_points(out, ins.panning);
        out.push_back(uint8_t(ins.volume.points.size()));
        out.push_back(uint8_t(ins.panning.points.size()));
        out.insert(out.end(), {ins.volume.sustain, ins.volume.loop_start, ins.volume.loop_end, ins.panning.sustain,
                               ins.panning.loop_start, ins.panning.loop_end, ins.volume.type, ins.panning.type,
                               ins.vibrato_type, ins.vibrato_sweep, ins.vibrato_depth, ins.vibrato_rate});
        put16le(out, ins.fadeout);
        // The fields so far come to 241 bytes; 22 zeros fill the header up to the 263 it declares.
        out.resize(start + 263, 0);
        for (const XmSample& s : ins.samples) {
            uint32_t width = s.sixteen_bit ? 2 : 1;
            // The file counts length and loop in bytes, so frames are multiplied by the width:
            // 70000 frames of 16 bits give 140000.
            put32le(out, uint32_t(s.frames.size()) * width);
            put32le(out, s.loop_start * width);
            put32le(out, s.loop_length * width);
            out.push_back(s.volume);
            out.push_back(uint8_t(s.finetune));
            // The loop type shares the byte with the 16-bit flag: a 16-bit ping-pong sample gives
            // 0x12.
            out.push_back(uint8_t(s.loop_type | (s.sixteen_bit ? 0x10 : 0)));
            out.push_back(s.panning);
            out.push_back(uint8_t(s.relative_note));
            out.push_back(0);
            put_text(out, "sample", 22);
        }
        // The data needs a loop of its own, because all of an instrument's sample headers come
        // before the first sample's data.
        for (const XmSample& s : ins.samples) {
            int16_t old = 0;
            for (int16_t f : s.frames) {
                // Frames are stored as differences, starting from 0 in each sample. A large jump
                // wraps and still adds back correctly: -30000 to 30000 is 60000, stored as -5536,
                // and -30000 - 5536 wraps to 30000.
                int16_t d = int16_t(f - old);
                old = f;
                if (s.sixteen_bit) put16le(out, uint16_t(d));
                else out.push_back(uint8_t(d));
            }
        }
    }
};

// An instrument playing one sample on every note.
inline XmInstrument xm_instrument(XmSample sample) {
    XmInstrument ins;
    ins.samples.push_back(std::move(sample));
    return ins;
}

struct ModCell {
    // Twelve bits at most, since the upper four bits of the first byte belong to the instrument
    // number.
    uint16_t period = 0;
    uint8_t instrument = 0, effect = 0, param = 0;
};

struct ModSample {
    std::vector<int8_t> frames;  // an even count
    uint8_t finetune = 0;        // low nibble, signed
    uint8_t volume = 64;
    uint32_t loop_start = 0, loop_length = 0;  // frames, even
    std::string name = "sample";
};

struct ModSong {
    // The tag and the channel count are independent here; set both so that they agree.
    std::string tag = "M.K.";
    uint32_t channels = 4;
    std::vector<uint8_t> orders = {0};
    uint8_t restart = 127;
    std::vector<std::map<std::pair<uint32_t, uint32_t>, ModCell>> patterns = {{}};
    std::vector<ModSample> samples;  // up to 31
    std::string title = "mod song";

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        put_text(out, title, 20);
        // All 31 headers are written. Unused slots take the ModSample defaults: no frames, volume
        // 64 and the name "sample".
        for (size_t s = 0; s < 31; ++s) {
            ModSample sample = s < samples.size() ? samples[s] : ModSample{};
            put_text(out, sample.name, 22);
            // MOD lengths count 16-bit words, so 4 frames are stored as 2; an odd last frame would
            // not be counted.
            put16be(out, uint32_t(sample.frames.size() / 2));
            out.push_back(sample.finetune & 0x0F);
            out.push_back(sample.volume);
            put16be(out, sample.loop_start / 2);
            // A loop length of one word is how a MOD says there is no loop.
            put16be(out, sample.loop_length ? sample.loop_length / 2 : 1);
        }
        out.push_back(uint8_t(orders.size()));
        out.push_back(restart);
        for (size_t i = 0; i < 128; ++i) out.push_back(i < orders.size() ? orders[i] : 0);
        put_text(out, tag, 4);
        for (const auto& p : patterns) {
            for (uint32_t row = 0; row < 64; ++row) {
                for (uint32_t ch = 0; ch < channels; ++ch) {
                    auto found = p.find({row, ch});
                    ModCell c = found == p.end() ? ModCell{} : found->second;
                    // The instrument number is split over two bytes, sharing them with the
                    // period's top bits and the effect. Instrument 0x12, period 428 (0x1AC),
                    // effect 0xC and param 0x20 give 11 AC 2C 20.
                    out.push_back(uint8_t((c.instrument & 0xF0) | (c.period >> 8)));
                    out.push_back(uint8_t(c.period));
                    out.push_back(uint8_t((c.instrument & 0x0F) << 4 | (c.effect & 0x0F)));
                    out.push_back(c.param);
                }
            }
        }
        for (const ModSample& s : samples) {
            for (int8_t f : s.frames) out.push_back(uint8_t(f));
        }
        return out;
    }
};

}  // namespace tracker
