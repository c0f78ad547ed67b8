// MOD reader. Layout: title, 31 (or 15) sample headers of 30 bytes, song
// length, restart byte, 128 orders, the tag (31-sample files only), the
// patterns of 64 rows of 4-byte cells, then the 8-bit sample data.
#include "formats/mod_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/effect_names.h"
#include "formats/tracker_effects.h"

namespace formats {
namespace {

constexpr size_t kTagAt = 1080;
constexpr size_t kSampleHeaderBytes = 30;
constexpr uint32_t kRows = 64;
constexpr uint32_t kOrderSlots = 128;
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

struct Layout {
    uint32_t samples = 31;
    uint32_t channels = 4;
    size_t orders_at = 950;
    size_t patterns_at = 1084;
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
    layout.orders_at = 20 + 15 * kSampleHeaderBytes;
    layout.patterns_at = layout.orders_at + 2 + kOrderSlots;
    return false;
}

// A 15-sample module has no tag; its header must at least look like one.
bool plausible_15_sample(const ByteReader& in, const Layout& layout) {
    constexpr uint8_t kHighestPattern = 63;
    for (uint32_t s = 0; s < layout.samples; ++s) {
        if (in.u8(20 + s * kSampleHeaderBytes + 25) > 64) return false;
    }
    for (uint32_t i = 0; i < kOrderSlots; ++i) {
        if (in.u8(layout.orders_at + 2 + i) > kHighestPattern) return false;
    }
    uint8_t length = in.u8(layout.orders_at);
    return length >= 1 && length <= kOrderSlots;
}

}  // namespace

uint32_t mod_tag_channels(const uint8_t* data, size_t length) {
    if (length < kTagAt + 4) return 0;
    const uint8_t* t = data + kTagAt;
    auto is = [&](const char* tag) { return std::memcmp(t, tag, 4) == 0; };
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
    cell.effect = 0;
    cell.param = 0;
    uint8_t x = param >> 4, y = param & 0xF;
    auto keep = [&](uint8_t e, uint8_t p) {
        cell.effect = e;
        cell.param = p;
    };
    auto drop = [&](const std::string& what) { warnings.add(what + " has no counterpart and was dropped", place); };
    // ProTracker slides with a zero parameter do nothing, where MXM's reuse
    // their last parameter: they become no effect, or the slide-less half.
    switch (effect) {
        case kFxPortaUp: case kFxPortaDown: case kFxVolumeSlide:
            if (param != 0) keep(effect, param);
            return;
        case kFxTonePortaVolSlide:
            keep(param ? effect : kFxTonePorta, param);
            return;
        case kFxVibratoVolSlide:
            keep(param ? effect : kFxVibrato, param);
            return;
        case kFxPatternBreak:
            // ProTracker reads the row as two decimal digits and enters a
            // row past its 64-row patterns at row 0.
            keep(effect, 10u * x + y < kRows ? param : 0);
            return;
        case kFxSpeedTempo:
            if (param == 0) return drop("effect F00 (stop the song)");
            keep(effect, param);
            return;
        case kFxExtended:
            if (x == kExFilter) return drop("effect E0x (filter)");
            if (x == kExFinetune) return drop("effect E5x (set finetune)");
            if (x == kExInvertLoop) return drop("effect EFx (invert loop)");
            if ((x == kExFinePortaUp || x == kExFinePortaDown || x == kExFineVolumeUp || x == kExFineVolumeDown) &&
                y == 0)
                return;
            if ((x == kExVibratoWave || x == kExTremoloWave) && (y & 4))
                warnings.add("effect E" + hex_digit(x) + "4..7 (waveform kept across notes) has no counterpart; the "
                             "waveform restarts at each note",
                             place);
            keep(uint8_t(kFxExtendedBase + x), y);
            return;
        default:
            keep(effect, param);
            return;
    }
}

bool mod_detect(const uint8_t* data, size_t length) {
    ByteReader in{data, length};
    Layout layout;
    if (layout_of(in, layout)) return true;
    return in.has(0, layout.patterns_at) && plausible_15_sample(in, layout);
}

bool mod_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault) {
    ByteReader in{data, length};
    Layout layout;
    bool tagged = layout_of(in, layout);
    if (!in.has(0, layout.patterns_at)) {
        fault = "the file is too short for a MOD header";
        return false;
    }
    if (layout.channels == 0) {
        fault = "the MOD tag names no channels";
        return false;
    }
    if (!tagged && !plausible_15_sample(in, layout)) {
        fault = "it is neither an XM file nor a MOD file";
        return false;
    }
    if (layout.channels > kMaxChannels) {
        fault = "the song has " + std::to_string(layout.channels) + " channels; MXM plays at most 32";
        return false;
    }
    song.title = in.text(0, 20);
    song.channel_count = layout.channels;
    song.linear = false;
    song.keep_panning = true;
    for (uint32_t c = 0; c < kMaxChannels; ++c) song.initial_panning[c] = kAmigaPanning[c % 4];
    song.initial_speed = 6;
    song.initial_bpm = 125;

    uint32_t order_count = in.u8(layout.orders_at);
    uint8_t restart = in.u8(layout.orders_at + 1);
    if (order_count == 0 || order_count > kOrderSlots) {
        fault = "the song length " + std::to_string(order_count) + " is not 1..128";
        return false;
    }
    uint32_t pattern_count = 0;
    for (uint32_t i = 0; i < kOrderSlots; ++i) {
        uint8_t p = in.u8(layout.orders_at + 2 + i);
        if (i < order_count) song.orders.push_back(p);
        // Trackers store every pattern up to the highest number in all 128 slots.
        if (tagged || i < order_count) pattern_count = std::max<uint32_t>(pattern_count, p + 1u);
    }
    song.restart_order = restart != kNoRestart && restart < order_count ? restart : 0;

    size_t pattern_bytes = size_t(kRows) * layout.channels * 4;
    size_t samples_at = layout.patterns_at + pattern_count * pattern_bytes;
    if (!in.has(layout.patterns_at, pattern_count * pattern_bytes)) {
        fault = "its " + std::to_string(pattern_count) + " patterns run past the end of the file";
        return false;
    }

    // Samples: one instrument each, as trackers load MODs.
    song.instruments.resize(layout.samples);
    size_t data_at = samples_at;
    for (uint32_t s = 0; s < layout.samples; ++s) {
        size_t h = 20 + s * kSampleHeaderBytes;
        SongInstrument& ins = song.instruments[s];
        SongSample sample;
        sample.name = in.text(h, 22);
        ins.name = sample.name;
        uint32_t frames = 2u * in.u16be(h + 22);
        int8_t finetune = int8_t(uint8_t(in.u8(h + 24) << 4)) >> 4;
        sample.volume = std::min<uint8_t>(in.u8(h + 25), 64);
        uint32_t loop_start = 2u * in.u16be(h + 26);
        uint32_t loop_length = 2u * in.u16be(h + 28);
        // Some early trackers gave the loop start in bytes.
        if (loop_start + loop_length > frames && loop_start / 2 + loop_length <= frames) loop_start /= 2;
        sample.relative_pitch = int16_t(finetune * 32 + kAmigaClockPitch);  // finetune in eighths of a semitone
        sample.panning = 128;
        if (loop_length > 2 && loop_start < frames) {
            sample.loop = LoopKind::forward;
            sample.loop_start = loop_start;
            sample.loop_length = std::min(loop_length, frames - loop_start);
        }
        size_t available = data_at < length ? std::min<size_t>(frames, length - data_at) : 0;
        if (available < frames)
            warnings.note("sample " + std::to_string(s + 1) + " is cut short by the end of the file");
        sample.frames.resize(available);
        for (size_t i = 0; i < available; ++i) sample.frames[i] = int8_t(in.u8(data_at + i));
        data_at += frames;
        ins.samples.push_back(std::move(sample));
        ins.sample_map.fill(0);
    }

    // Patterns; the pitch limits widen to the notes the song plays.
    uint32_t low = kAmigaMinPeriod, high = kAmigaMaxPeriod;
    song.patterns.assign(pattern_count, SongPattern{});
    std::vector<int32_t> orders = first_orders(song.orders, pattern_count);
    for (uint32_t p : playing_sequence(song.orders, pattern_count)) {
        SongPattern& pattern = song.patterns[p];
        pattern.rows = kRows;
        pattern.cells.assign(size_t(kRows) * layout.channels, SongCell{});
        for (uint32_t row = 0; row < kRows; ++row) {
            for (uint32_t ch = 0; ch < layout.channels; ++ch) {
                size_t at = layout.patterns_at + p * pattern_bytes + (size_t(row) * layout.channels + ch) * 4;
                uint8_t b0 = in.u8(at), b1 = in.u8(at + 1), b2 = in.u8(at + 2), b3 = in.u8(at + 3);
                uint32_t period = uint32_t(b0 & 0x0F) << 8 | b1;
                SongCell& cell = pattern.at(row, ch, layout.channels);
                cell.instrument = uint8_t((b0 & 0xF0) | (b2 >> 4));
                if (cell.instrument > layout.samples) cell.instrument = 0;
                cell.note = mod_period_note(period);
                if (period != 0) low = std::min(low, period), high = std::max(high, period);
                mod_map_effect(cell, b2 & 0x0F, b3, WarningPlace{orders[p], p, row, ch}, warnings);
            }
        }
    }
    song.min_pitch = int32_t(std::floor(low * kPeriodScale * kAmigaClockPeriodScale));
    song.max_pitch = int32_t(std::ceil(high * kPeriodScale * kAmigaClockPeriodScale));
    return true;
}

}  // namespace formats
