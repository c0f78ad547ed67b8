// MOD reader. Layout: title, 31 (or 15) sample headers of 30 bytes, the
// song table (length, restart byte, 128 orders), the tag (31-sample files
// only), the patterns of 64 rows of 4-byte cells, then the 8-bit sample data.
#include "formats/mod_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/effect_mapping.h"
#include "formats/tracker_effects.h"

namespace formats {
namespace {

#pragma pack(push, 1)

// 16-bit fields are big-endian, lengths and loop points in words.
struct ModSampleHeader {
    char name[22];
    uint8_t length_words[2];
    uint8_t finetune;            // low nibble, signed
    uint8_t volume;              // 0..64
    uint8_t loop_start_words[2];
    uint8_t loop_length_words[2];
};

struct ModSongTable {            // after the sample headers
    uint8_t length;              // orders played, 1..128
    uint8_t restart;
    uint8_t orders[128];
};

#pragma pack(pop)

static_assert(sizeof(ModSampleHeader) == 30);
static_assert(sizeof(ModSongTable) == 130);

constexpr size_t kTitleBytes = 20;
constexpr size_t kCellBytes = 4;
constexpr size_t kTagAt = kTitleBytes + 31 * sizeof(ModSampleHeader) + sizeof(ModSongTable);
static_assert(kTagAt == 1080);
constexpr size_t kTagBytes = 4;
constexpr uint32_t kRows = 64;
constexpr uint32_t kOrderSlots = sizeof ModSongTable::orders;
constexpr uint8_t kNoRestart = 127;  // ProTracker's filler for the restart byte
constexpr uint32_t kReferencePeriod = 428;
constexpr uint8_t kReferenceNote = 49;
// MXM periods are 16 times Amiga periods (428 -> 6848).
constexpr int32_t kPeriodScale = 16;
// ProTracker keeps slides within B-3 .. C-1.
constexpr uint32_t kAmigaMinPeriod = 113;
constexpr uint32_t kAmigaMaxPeriod = 856;
// The Amiga plays period 428 at its PAL clock, 3546895 / 428 = 8287 Hz; the
// player's reference note plays at 8358 Hz: 40/256 semitone higher.
constexpr int16_t kAmigaClockPitch = -40;
constexpr double kAmigaClockPeriodScale = 1.009066;  // 2^(40 / 3072)
// Amiga channels 0 and 3 play on the left, 1 and 2 on the right.
constexpr uint8_t kAmigaPanning[4] = {0, 255, 255, 0};
constexpr uint8_t kModSpeed = 6, kModBpm = 125;

struct Layout {
    uint32_t samples = 31;
    uint32_t channels = 4;
    size_t orders_at = kTitleBytes + 31 * sizeof(ModSampleHeader);   // the song table
    size_t patterns_at = kTagAt + kTagBytes;

    size_t sample_at(uint32_t s) const { return kTitleBytes + s * sizeof(ModSampleHeader); }
    size_t pattern_bytes() const { return size_t(kRows) * channels * kCellBytes; }
    size_t cell_at(uint32_t p, uint32_t row, uint32_t ch) const {
        return patterns_at + p * pattern_bytes() + (size_t(row) * channels + ch) * kCellBytes;
    }
};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool layout_of(const ByteReader& in, Layout& layout) {
    uint32_t channels = mod_tag_channels(in.data, in.length);
    if (channels != 0) {
        layout.channels = channels;
        return true;
    }
    layout.samples = 15;
    layout.channels = 4;
    layout.orders_at = layout.sample_at(15);
    layout.patterns_at = layout.orders_at + sizeof(ModSongTable);
    return false;
}

// A 15-sample module has no tag; its header must at least look like one.
bool plausible_15_sample(const ByteReader& in, const Layout& layout) {
    constexpr uint8_t kHighestPattern = 63;
    for (uint32_t s = 0; s < layout.samples; ++s) {
        if (in.u8(layout.sample_at(s) + offsetof(ModSampleHeader, volume)) > 64) return false;
    }
    for (uint32_t i = 0; i < kOrderSlots; ++i) {
        if (in.u8(layout.orders_at + offsetof(ModSongTable, orders) + i) > kHighestPattern) return false;
    }
    uint8_t length = in.u8(layout.orders_at + offsetof(ModSongTable, length));
    return length >= 1 && length <= kOrderSlots;
}

struct Reader {
    ByteReader in;
    Song& song;
    ImportWarnings& warnings;
    std::string& fault;
    Layout layout;
    bool tagged = false;

    bool fail(std::string text) {
        fault = std::move(text);
        return false;
    }

    bool header() {
        tagged = layout_of(in, layout);
        if (!in.has(0, layout.patterns_at)) return fail("the file is too short for a MOD header");
        if (layout.channels == 0) return fail("the MOD tag names no channels");
        if (!tagged && !plausible_15_sample(in, layout)) return fail("it is neither an XM file nor a MOD file");
        if (layout.channels > kMaxChannels)
            return fail("the song has " + std::to_string(layout.channels) + " channels; MXM plays at most 32");
        song.title = in.text(0, kTitleBytes);
        song.channel_count = layout.channels;
        song.linear = false;
        song.keep_panning = true;
        for (uint32_t c = 0; c < kMaxChannels; ++c) song.initial_panning[c] = kAmigaPanning[c % 4];
        song.initial_speed = kModSpeed;
        song.initial_bpm = kModBpm;
        return true;
    }

    // The order list; returns the number of patterns stored (0 on a fault).
    uint32_t orders() {
        const RecordAt table{in, layout.orders_at};
        uint32_t order_count = table.u8(offsetof(ModSongTable, length));
        uint8_t restart = table.u8(offsetof(ModSongTable, restart));
        if (order_count == 0 || order_count > kOrderSlots) {
            fail("the song length " + std::to_string(order_count) + " is not 1..128");
            return 0;
        }
        uint32_t pattern_count = 0;
        for (uint32_t i = 0; i < kOrderSlots; ++i) {
            uint8_t p = table.u8(offsetof(ModSongTable, orders) + i);
            if (i < order_count) song.orders.push_back(p);
            // Trackers store every pattern up to the highest number in all 128 slots.
            if (tagged || i < order_count) pattern_count = std::max<uint32_t>(pattern_count, p + 1u);
        }
        song.restart_order = restart != kNoRestart && restart < order_count ? restart : 0;
        if (!in.has(layout.patterns_at, pattern_count * layout.pattern_bytes())) {
            fail("its " + std::to_string(pattern_count) + " patterns run past the end of the file");
            return 0;
        }
        return pattern_count;
    }

    // Samples: one instrument each, as trackers load MODs. Each sample's
    // frames are no more than the file holds after the last one.
    void samples(size_t data_at) {
        song.instruments.resize(layout.samples);
        for (uint32_t s = 0; s < layout.samples; ++s) {
            SongInstrument& ins = song.instruments[s];
            SongSample sample;
            const uint32_t frames = sample_header(layout.sample_at(s), sample);
            ins.name = sample.name;
            size_t available = data_at < in.length ? std::min<size_t>(frames, in.length - data_at) : 0;
            if (available < frames)
                warnings.note_each("cut short", "sample " + std::to_string(s + 1) + " is cut short by the end of the file",
                                   "samples");
            sample.frames.resize(available);
            for (size_t i = 0; i < available; ++i) sample.frames[i] = int8_t(in.u8(data_at + i));
            data_at += frames;
            ins.samples.push_back(std::move(sample));
            ins.sample_map.fill(0);
        }
    }

    // One sample header into sample, all but the frames; returns its length in frames.
    uint32_t sample_header(size_t at, SongSample& sample) const {
        const RecordAt h{in, at};
        sample.name = h.text(offsetof(ModSampleHeader, name), sizeof ModSampleHeader::name);
        uint32_t frames = 2u * h.u16be(offsetof(ModSampleHeader, length_words));
        int8_t finetune = int8_t(uint8_t(h.u8(offsetof(ModSampleHeader, finetune)) << 4)) >> 4;
        sample.volume = std::min<uint8_t>(h.u8(offsetof(ModSampleHeader, volume)), 64);
        uint32_t loop_start = 2u * h.u16be(offsetof(ModSampleHeader, loop_start_words));
        uint32_t loop_length = 2u * h.u16be(offsetof(ModSampleHeader, loop_length_words));
        // Some early trackers gave the loop start in bytes.
        if (loop_start + loop_length > frames && loop_start / 2 + loop_length <= frames) loop_start /= 2;
        sample.relative_pitch = int16_t(finetune * 32 + kAmigaClockPitch);  // finetune in eighths of a semitone
        sample.panning = 128;
        if (loop_length > 2 && loop_start < frames) {
            sample.loop = LoopKind::forward;
            sample.loop_start = loop_start;
            sample.loop_length = std::min(loop_length, frames - loop_start);
        }
        return frames;
    }

    // Patterns in playing order; the pitch limits widen to the notes the song plays.
    void patterns(uint32_t pattern_count) {
        uint32_t low = kAmigaMinPeriod, high = kAmigaMaxPeriod;
        song.patterns.assign(pattern_count, SongPattern{});
        std::vector<int32_t> orders = first_orders(song.orders, pattern_count);
        for (uint32_t p : playing_sequence(song.orders, pattern_count)) {
            SongPattern& pattern = song.patterns[p];
            pattern.rows = kRows;
            pattern.cells.assign(size_t(kRows) * layout.channels, SongCell{});
            for (uint32_t row = 0; row < kRows; ++row) {
                for (uint32_t ch = 0; ch < layout.channels; ++ch) {
                    const uint32_t period = cell(pattern.at(row, ch, layout.channels), layout.cell_at(p, row, ch),
                                                 WarningPlace{orders[p], p, row, ch});
                    if (period != 0) low = std::min(low, period), high = std::max(high, period);
                }
            }
        }
        song.min_pitch = int32_t(std::floor(low * kPeriodScale * kAmigaClockPeriodScale));
        song.max_pitch = int32_t(std::ceil(high * kPeriodScale * kAmigaClockPeriodScale));
    }

    // A cell: instrument in the high nibbles of bytes 0 and 2, the period in
    // the rest of 0 and 1, the effect in the low nibble of 2, its parameter
    // in 3. Returns the period.
    uint32_t cell(SongCell& cell, size_t at, const WarningPlace& place) {
        uint8_t b0 = in.u8(at), b1 = in.u8(at + 1), b2 = in.u8(at + 2), b3 = in.u8(at + 3);
        uint32_t period = uint32_t(b0 & 0x0F) << 8 | b1;
        cell.instrument = uint8_t((b0 & 0xF0) | (b2 >> 4));
        if (cell.instrument > layout.samples) cell.instrument = 0;
        cell.note = mod_period_note(period);
        mod_map_effect(cell, b2 & 0x0F, b3, place, warnings);
        return period;
    }
};

void mod_map_extended(EffectMapping& m) {
    const bool fine_slide = m.x == kExFinePortaUp || m.x == kExFinePortaDown || m.x == kExFineVolumeUp ||
                            m.x == kExFineVolumeDown;
    if (fine_slide && m.y == 0) return;
    map_extended(m, "effect EFx (invert loop)");
}

}  // namespace

uint32_t mod_tag_channels(const uint8_t* data, size_t length) {
    if (length < kTagAt + kTagBytes) return 0;
    const uint8_t* t = data + kTagAt;
    auto is = [&](const char* tag) { return std::memcmp(t, tag, kTagBytes) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("FLT4") || is("4CHN") || is("N.T.")) return 4;
    if (is("FLT8") || is("CD81") || is("OKTA") || is("OCTA")) return 8;
    if (is_digit(t[0]) && std::memcmp(t + 1, "CHN", 3) == 0) return t[0] - '0';
    if (is_digit(t[0]) && is_digit(t[1]) && (std::memcmp(t + 2, "CH", 2) == 0 || std::memcmp(t + 2, "CN", 2) == 0))
        return uint32_t((t[0] - '0') * 10 + (t[1] - '0'));
    if (std::memcmp(t, "TDZ", 3) == 0 && is_digit(t[3])) return t[3] - '0';
    return 0;
}

uint8_t mod_period_note(uint32_t period) {
    if (period == 0) return 0;
    double semitones = 12.0 * std::log2(double(kReferencePeriod) / double(period));
    long note = kReferenceNote + std::lround(semitones);
    return uint8_t(std::clamp<long>(note, 1, long(kNoteCount)));
}

void mod_map_effect(SongCell& cell, uint8_t effect, uint8_t param, const WarningPlace& place,
                    ImportWarnings& warnings) {
    EffectMapping m = effect_mapping(cell, param, place, warnings);
    // ProTracker slides with a zero parameter do nothing, where MXM's reuse
    // their last parameter: they become no effect, or the slide-less half.
    switch (effect) {
        case kFxPortaUp: case kFxPortaDown: case kFxVolumeSlide:
            if (param != 0) m.keep(effect, param);
            return;
        case kFxTonePortaVolSlide:
            return m.keep(param ? effect : kFxTonePorta, param);
        case kFxVibratoVolSlide:
            return m.keep(param ? effect : kFxVibrato, param);
        case kFxPatternBreak:
            // ProTracker reads the row as two decimal digits and enters a
            // row past its 64-row patterns at row 0.
            return m.keep(effect, 10u * m.x + m.y < kRows ? param : 0);
        case kFxSpeedTempo:
            return map_speed_tempo(m, param);
        case kFxExtended:
            return mod_map_extended(m);
        default:
            return m.keep(effect, param);
    }
}

bool mod_detect(const uint8_t* data, size_t length) {
    ByteReader in{data, length};
    Layout layout;
    if (layout_of(in, layout)) return true;
    return in.has(0, layout.patterns_at) && plausible_15_sample(in, layout);
}

bool mod_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault) {
    Reader reader{ByteReader{data, length}, song, warnings, fault, Layout{}};
    if (!reader.header()) return false;
    const uint32_t pattern_count = reader.orders();
    if (pattern_count == 0) return false;
    reader.samples(reader.layout.patterns_at + pattern_count * reader.layout.pattern_bytes());
    reader.patterns(pattern_count);
    return true;
}

}  // namespace formats
