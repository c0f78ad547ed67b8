// A small in-memory MXM module builder for tests: header values, order list,
// patterns from rows of cells, instruments with samples and envelopes, and
// sample data. build() lays the parts out after the header in this order:
// instruments (by number), patterns (by index), sample data.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "player/mxm_format.h"

namespace module_builder {

constexpr int kAutoParts = -1;

// One channel entry. With parts = kAutoParts the entry carries the note part
// when note or instrument is nonzero, the volume part when volume is nonzero
// and the effect part when effect or param is nonzero; otherwise parts is the
// exact mask of kEntry* bits to write (0 = an entry with no parts).
// Written {channel, note, instrument, volume, effect, param[, parts]}.
struct Cell {
    uint8_t channel = 0;
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    int parts = kAutoParts;

    Cell(uint8_t channel_ = 0, uint8_t note_ = 0, uint8_t instrument_ = 0, uint8_t volume_ = 0,
         uint8_t effect_ = 0, uint8_t param_ = 0, int parts_ = kAutoParts)
        : channel(channel_), note(note_), instrument(instrument_), volume(volume_), effect(effect_),
          param(param_), parts(parts_) {}
};

// Rows are encoded in row order; the cells of a row in the order given (not
// sorted, so tests can write malformed rows too).
struct Pattern {
    uint32_t rows = 64;
    std::map<uint32_t, std::vector<Cell>> cells;

    explicit Pattern(uint32_t row_count = 64) : rows(row_count) {}
    Pattern& at(uint32_t row, std::vector<Cell> row_cells) {
        auto& list = cells[row];
        list.insert(list.end(), row_cells.begin(), row_cells.end());
        return *this;
    }

    std::vector<uint8_t> encode() const {
        std::vector<uint8_t> out(4);
        std::memcpy(out.data(), &rows, 4);
        for (uint32_t row = 0; row < rows; ++row) {
            auto found = cells.find(row);
            if (found != cells.end()) {
                for (const Cell& cell : found->second) encode_cell(cell, out);
            }
            out.push_back(0);
        }
        return out;
    }

    static void encode_cell(const Cell& cell, std::vector<uint8_t>& out) {
        uint8_t parts = 0;
        if (cell.parts == kAutoParts) {
            if (cell.note || cell.instrument) parts |= kEntryNote;
            if (cell.volume) parts |= kEntryVolume;
            if (cell.effect || cell.param) parts |= kEntryEffect;
        } else {
            parts = uint8_t(cell.parts);
        }
        out.push_back(uint8_t((cell.channel & 0x1F) | parts));
        if (parts & kEntryNote) {
            out.push_back(cell.note);
            out.push_back(cell.instrument);
        }
        if (parts & kEntryVolume) out.push_back(cell.volume);
        if (parts & kEntryEffect) {
            out.push_back(cell.effect);
            out.push_back(cell.param);
        }
    }
};

struct Sample {
    uint32_t start = 0;  // card addresses, 24 bits
    uint32_t loop_start = 0;
    uint32_t end = 0;
    uint8_t voice_mode = 0;
    uint8_t default_volume = 64;
    uint8_t default_panning = 128;
    int16_t relative_pitch = 0;

    SampleHeader header() const {
        SampleHeader h{};
        put_u24(h.start, start);
        put_u24(h.loop_start, loop_start);
        put_u24(h.end, end);
        h.voice_mode = voice_mode;
        h.default_volume = default_volume;
        h.default_panning = default_panning;
        h.relative_pitch = relative_pitch;
        return h;
    }
};

// points: (ticks, value) pairs; count = points.size() - 1 unless set.
struct Envelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;
    uint8_t sustain = 255;
    uint8_t loop_start = 0;
    uint8_t loop_end = 255;
    std::optional<uint8_t> count;
};

// Without an envelope the record carries count 0 and point 0 at the neutral
// value (volume 64, panning 32).
struct Instrument {
    std::vector<Sample> samples;
    uint8_t sample_map[96] = {};
    uint16_t fadeout = 0;
    uint8_t autovib_wave = 0;
    uint8_t autovib_sweep = 0;
    uint8_t autovib_depth = 0;
    uint8_t autovib_rate = 0;
    std::optional<Envelope> volume_envelope;
    std::optional<Envelope> panning_envelope;
    std::optional<uint32_t> sample_count;  // stored count; samples.size() unless set

    std::vector<uint8_t> encode() const {
        InstrumentRecord record{};
        record.sample_count = sample_count ? *sample_count : uint32_t(samples.size());
        std::memcpy(record.sample_map, sample_map, sizeof sample_map);
        record.fadeout = fadeout;
        record.autovib_wave = autovib_wave;
        record.autovib_sweep = autovib_sweep;
        record.autovib_depth = autovib_depth;
        record.autovib_rate = autovib_rate;
        Envelope neutral_volume{{{0, 64}}, 255, 0, 255, std::nullopt};
        Envelope neutral_panning{{{0, 32}}, 255, 0, 255, std::nullopt};
        put_envelope(volume_envelope ? *volume_envelope : neutral_volume,
                     {record.vol_env_count, record.vol_env_sustain, record.vol_env_loop_start,
                      record.vol_env_loop_end, record.vol_env_points});
        put_envelope(panning_envelope ? *panning_envelope : neutral_panning,
                     {record.pan_env_count, record.pan_env_sustain, record.pan_env_loop_start,
                      record.pan_env_loop_end, record.pan_env_points});
        std::vector<uint8_t> out(sizeof record);
        std::memcpy(out.data(), &record, sizeof record);
        for (const Sample& sample : samples) {
            SampleHeader h = sample.header();
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&h);
            out.insert(out.end(), bytes, bytes + sizeof h);
        }
        return out;
    }

    struct EnvelopeFields {
        uint8_t& count;
        uint8_t& sustain;
        uint8_t& loop_start;
        uint8_t& loop_end;
        EnvelopePoint* points;
    };
    static void put_envelope(const Envelope& envelope, EnvelopeFields fields) {
        size_t last = envelope.points.empty() ? 0 : envelope.points.size() - 1;
        fields.count = envelope.count ? *envelope.count : uint8_t(last);
        fields.sustain = envelope.sustain;
        fields.loop_start = envelope.loop_start;
        fields.loop_end = envelope.loop_end;
        for (size_t i = 0; i < envelope.points.size() && i < 12; ++i) {
            fields.points[i].ticks = envelope.points[i].first;
            fields.points[i].value = envelope.points[i].second;
        }
    }
};

class ModuleBuilder {
public:
    // Header values used as they stand; build() fills in the offsets,
    // sample_data_offset, sample8_bytes and sample16_count.
    ModuleHeader header{};

    ModuleBuilder() {
        std::memcpy(header.magic, "MXM", 4);
        header.order_count = 1;
        header.channel_count = 4;
        header.initial_speed = 6;
        header.initial_bpm = 125;
        header.min_pitch = 1;
        header.max_pitch = 0x7FFFFFFF;
        std::memset(header.initial_panning, 128, sizeof header.initial_panning);
    }

    // Sets order_list and order_count.
    ModuleBuilder& orders(const std::vector<uint8_t>& list) {
        std::memset(header.order_list, 0, sizeof header.order_list);
        std::memcpy(header.order_list, list.data(), list.size() < 256 ? list.size() : 256);
        header.order_count = uint32_t(list.size());
        return *this;
    }
    ModuleBuilder& pattern(uint32_t index, const Pattern& p) { return raw_pattern(index, p.encode()); }
    // Pattern data as given, row count included: for malformed patterns.
    ModuleBuilder& raw_pattern(uint32_t index, std::vector<uint8_t> bytes) {
        patterns_[index] = std::move(bytes);
        if (header.pattern_count <= index) header.pattern_count = index + 1;
        return *this;
    }
    // Instrument number 1..128; instrument_count grows to cover it.
    ModuleBuilder& instrument(uint32_t number, const Instrument& i) { return raw_instrument(number, i.encode()); }
    ModuleBuilder& raw_instrument(uint32_t number, std::vector<uint8_t> bytes) {
        instruments_[number] = std::move(bytes);
        if (header.instrument_count < number) header.instrument_count = number;
        return *this;
    }
    // The block's stored bytes: give them already delta-coded when flags bit 2 is set.
    ModuleBuilder& sample_data8(std::vector<uint8_t> bytes) {
        data8_ = std::move(bytes);
        return *this;
    }
    ModuleBuilder& sample_data16(std::vector<uint16_t> words) {
        data16_ = std::move(words);
        return *this;
    }

    std::vector<uint8_t> build() const {
        ModuleHeader h = header;
        std::vector<uint8_t> out(sizeof(ModuleHeader));
        for (const auto& [number, bytes] : instruments_) {
            if (number >= 1 && number <= 128) h.instrument_offsets[number - 1] = uint32_t(out.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        for (const auto& [index, bytes] : patterns_) {
            if (index < 256) h.pattern_offsets[index] = uint32_t(out.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        h.sample_data_offset = uint32_t(out.size());
        h.sample8_bytes = uint32_t(data8_.size());
        h.sample16_count = uint32_t(data16_.size());
        out.insert(out.end(), data8_.begin(), data8_.end());
        for (uint16_t word : data16_) {
            out.push_back(uint8_t(word));
            out.push_back(uint8_t(word >> 8));
        }
        std::memcpy(out.data(), &h, sizeof h);
        return out;
    }

private:
    std::map<uint32_t, std::vector<uint8_t>> instruments_;
    std::map<uint32_t, std::vector<uint8_t>> patterns_;
    std::vector<uint8_t> data8_;
    std::vector<uint16_t> data16_;
};

// The stored header of a built module, for changing fields after build().
inline ModuleHeader& header_of(std::vector<uint8_t>& module) { return *reinterpret_cast<ModuleHeader*>(module.data()); }

// Delta coding as stored: each value the difference from the previous one.
inline std::vector<uint8_t> delta_encode8(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out;
    uint8_t previous = 0;
    for (uint8_t v : values) {
        out.push_back(uint8_t(v - previous));
        previous = v;
    }
    return out;
}
inline std::vector<uint16_t> delta_encode16(const std::vector<uint16_t>& values) {
    std::vector<uint16_t> out;
    uint16_t previous = 0;
    for (uint16_t v : values) {
        out.push_back(uint16_t(v - previous));
        previous = v;
    }
    return out;
}

}  // namespace module_builder
