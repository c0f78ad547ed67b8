// IT reader. Layout: a 192-byte header, the order list, then 32-bit offsets
// of the instruments, samples and patterns; each sample an 80-byte "IMPS"
// record pointing at its data, each instrument a 554-byte "IMPI" record
// (note-sample map and three envelopes), each pattern an 8-byte header and
// packed rows whose channels repeat their last mask and values.
#include "formats/it_reader.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "formats/byte_reader.h"
#include "formats/it_samples.h"
#include "formats/letter_effects.h"
#include "player/mxm_effects.h"

namespace formats {
namespace {

// Header fields.
constexpr size_t kSongNameAt = 0x04, kSongNameBytes = 26;
constexpr size_t kOrderCountAt = 0x20, kInstrumentCountAt = 0x22, kSampleCountAt = 0x24, kPatternCountAt = 0x26;
constexpr size_t kCompatibleAt = 0x2A, kFlagsAt = 0x2C, kGlobalVolumeAt = 0x30, kSpeedAt = 0x32, kTempoAt = 0x33;
constexpr size_t kChannelPanAt = 0x40, kChannelVolumeAt = 0x80, kOrdersAt = 0xC0;
constexpr uint32_t kItChannels = 64;
constexpr uint16_t kFlagStereo = 0x01, kFlagInstruments = 0x04, kFlagLinear = 0x08, kFlagOldEffects = 0x10,
                   kFlagLinkPorta = 0x20;
constexpr uint16_t kNewInstrumentFormat = 0x200;  // compatible-with version of the 554-byte records
constexpr uint8_t kChannelDisabled = 0x80, kChannelSurround = 100;

// Sample record fields.
constexpr size_t kSampleBytes = 0x50;
constexpr size_t kSmpGlobalAt = 0x11, kSmpFlagsAt = 0x12, kSmpVolumeAt = 0x13, kSmpNameAt = 0x14;
constexpr size_t kSmpConvertAt = 0x2E, kSmpPanAt = 0x2F, kSmpLengthAt = 0x30, kSmpLoopStartAt = 0x34;
constexpr size_t kSmpLoopEndAt = 0x38, kSmpRateAt = 0x3C, kSmpSustainStartAt = 0x40, kSmpSustainEndAt = 0x44;
constexpr size_t kSmpDataAt = 0x48, kSmpVibSpeedAt = 0x4C, kSmpVibDepthAt = 0x4D, kSmpVibRateAt = 0x4E,
                 kSmpVibTypeAt = 0x4F;
constexpr uint8_t kSmpHasData = 0x01, kSmp16Bit = 0x02, kSmpStereo = 0x04, kSmpCompressed = 0x08, kSmpLoop = 0x10,
                  kSmpSustain = 0x20, kSmpPingPong = 0x40, kSmpPingPongSustain = 0x80;
constexpr uint8_t kConvertSigned = 0x01, kConvertDelta = 0x04;
constexpr uint8_t kPanUsed = 0x80;  // sample pan byte: the pan is used

// Instrument record fields.
constexpr size_t kInstrumentBytes = 554;
constexpr size_t kInsNnaAt = 0x11, kInsFadeoutAt = 0x14, kInsGlobalAt = 0x18, kInsPanAt = 0x19, kInsNameAt = 0x20;
constexpr size_t kInsKeyboardAt = 0x40, kInsVolumeEnvAt = 0x130, kInsPanEnvAt = 0x182, kInsPitchEnvAt = 0x1D4;
constexpr uint8_t kInsPanUnused = 0x80;  // instrument pan byte: no pan
constexpr size_t kOldInsFadeoutAt = 0x18, kOldInsNnaAt = 0x1A;  // the record before compatible version 2.00
constexpr uint32_t kOldFadeoutScale = 64;  // the old fade runs from 512
constexpr uint8_t kEnvOn = 0x01, kEnvLoop = 0x02, kEnvSustain = 0x04, kEnvFilter = 0x80;
constexpr size_t kEnvNodesAt = 6, kEnvNodeBytes = 3;
// The record has room for 25 nodes: 6 bytes ahead of them and 25 times 3 bytes take 81 of the 82
// bytes from one envelope to the next.
constexpr uint32_t kEnvMaxNodes = 25, kMxmEnvPoints = 12;
constexpr uint32_t kItNotes = 120, kItNoteOffset = 11;  // IT's C-5 (60) is MXM's note 49
constexpr uint32_t kFadeoutScale = 32;  // IT fades from 1024, MXM from 32768

// Pattern fields.
constexpr size_t kPatternHeaderBytes = 8;
constexpr uint32_t kMaxRows = 200;
// Each "last" bit is its field's bit shifted up by four, which decode_pattern relies on to fold
// the two halves together.
constexpr uint8_t kMaskNote = 0x01, kMaskInstrument = 0x02, kMaskVolume = 0x04, kMaskEffect = 0x08,
                  kMaskLastNote = 0x10, kMaskLastInstrument = 0x20, kMaskLastVolume = 0x40, kMaskLastEffect = 0x80;
constexpr uint8_t kNoteOff = 255, kNoteCut = 254, kFirstNoteFade = 120;

// Pitch limits: linear as FT2's (MXM's 1/256 semitone), period as ST3's.
constexpr int32_t kLinearMinPitch = 4 - 18432, kLinearMaxPitch = 32767;
constexpr int32_t kPeriodMinPitch = 4 * 64, kPeriodMaxPitch = 4 * 32767;
constexpr uint16_t kFadeoutCut = 0xFFFF;

// IT's auto-vibrato waveforms (sine, ramp down, square, random) as MXM's.
constexpr uint8_t kAutovibWave[4] = {0, 3, 2, 0};
// Indexed by the volume byte less 193, so 193 gives 0, 196 gives 8 and 202 gives 255.
constexpr uint8_t kVolumeColumnPorta[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

// One channel's entry in one row, complete in itself once decoded. Values are copied from the
// channel's memory whether or not they apply, so a field counts only when its mask bit is set.
struct Entry {
    uint32_t row = 0, channel = 0;
    uint8_t mask = 0;  // which of the fields the entry carries, after the "last" bits are applied
    uint8_t note = 0, instrument = 0, volume = 0, command = 0, param = 0;
};

// A sample together with the settings that MXM keeps elsewhere: the vibrato fields go to the
// instrument that plays it, and pan_used decides whether the song's notes reset the channel
// panning.
struct ItSample {
    SongSample sample;
    uint8_t vib_speed = 0, vib_depth = 0, vib_rate = 0, vib_type = 0;
    bool pan_used = false;
};

// Instrument-level findings, one note per kind naming the first instrument and a count.
struct Tally {
    std::map<std::string, std::vector<uint32_t>> kinds;
    // The map sorts its kinds by text, so the order in which they were first met is kept apart.
    std::vector<std::string> order;
    void add(const std::string& kind, uint32_t n) {
        auto& list = kinds[kind];
        // The lookup above creates an empty list for a new kind, and that emptiness is what marks
        // it as first met.
        if (list.empty()) order.push_back(kind);
        list.push_back(n);
    }
    void flush(ImportWarnings& warnings) const {
        for (const std::string& kind : order) {
            const auto& list = kinds.at(kind);
            warnings.note(std::to_string(list.size()) + (list.size() == 1 ? " instrument" : " instruments") +
                          " (first: instrument " + std::to_string(list[0]) + "): " + kind);
        }
    }
};

// The state of one import, whose steps depend on their order. header() sets the counts that place
// the offset tables; channels() fixes the channel map and the note shift; the samples are read
// next and the instruments built from them. patterns() comes last, since cells need the channel
// map, the shift and the instruments' sample volumes.
struct Reader {
    ByteReader in;
    Song& song;
    ImportWarnings& warnings;
    std::string& fault;
    uint32_t order_count = 0, instrument_count = 0, sample_count = 0, pattern_count = 0;
    uint16_t flags = 0, compatible = 0;
    std::vector<int32_t> order_numbers{};
    // From IT channel to MXM channel; -1 for a channel that is unused, disabled or beyond the 32
    // that fit.
    std::array<int32_t, kItChannels> channel_of{};
    std::vector<ItSample> samples{};
    Tally tally{};
    int32_t shift = 0;  // semitones every note is lowered by (samples raised by as much)
    std::array<uint8_t, kMaxChannels> last_note{};  // while reading, in playing order
    std::array<uint8_t, kMaxChannels> latched{};    // instruments given alone, per channel

    bool fail(std::string text) {
        fault = std::move(text);
        return false;
    }
    bool instrument_mode() const { return flags & kFlagInstruments; }
    // Uses the count as the file gives it. song.orders may be shorter after compacting, so its
    // size would point into the wrong place.
    size_t offset_table() const { return kOrdersAt + order_count; }
    size_t instrument_at(uint32_t n) const { return in.u32le(offset_table() + 4 * size_t(n)); }
    size_t sample_at(uint32_t n) const { return in.u32le(offset_table() + 4 * (size_t(instrument_count) + n)); }
    // The three tables lie end to end with four bytes an entry. With 10 orders, 2 instruments and
    // 3 samples, the offset of pattern 0 is at 192 + 10 + 4 * 5 = 222.
    size_t pattern_at(uint32_t n) const {
        return in.u32le(offset_table() + 4 * (size_t(instrument_count) + sample_count + n));
    }

    bool header();
    bool decode_pattern(uint32_t p, uint32_t& rows, std::vector<Entry>& entries) const;
    bool channels();
    bool read_samples();
    void read_sample(uint32_t n, size_t at, ItSample& s);
    void sample_data(uint32_t n, size_t at, uint8_t sample_flags, SongSample& s);
    void sample_instruments();
    void instruments();
    void instrument(uint32_t n, size_t at, SongInstrument& ins, int32_t& first_sample, std::vector<int32_t>& owner);
    void envelope(size_t at, SongEnvelope& env, bool panning, uint32_t n, const char* which);
    uint8_t instrument_fields(uint32_t n, size_t at, SongInstrument& ins);
    bool patterns();
    void cell(const Entry& e, SongCell& c, LetterRules& rules, LetterMemory& memory, const WarningPlace& place);
    void volume_column(uint8_t v, SongCell& c, LetterMemory& memory, const WarningPlace& place);
};

bool Reader::header() {
    if (!in.has(0, kOrdersAt)) return fail("the file is too short for an IT header");
    song.title = in.text(kSongNameAt, kSongNameBytes);
    order_count = in.u16le(kOrderCountAt);
    instrument_count = in.u16le(kInstrumentCountAt);
    sample_count = in.u16le(kSampleCountAt);
    pattern_count = in.u16le(kPatternCountAt);
    compatible = in.u16le(kCompatibleAt);
    flags = in.u16le(kFlagsAt);
    if (order_count == 0) return fail("the song's order list is empty");
    // An order takes one byte and an offset four. Checking the whole extent here lets the later
    // table lookups assume that their entries lie inside the file.
    size_t tables = order_count + 4 * (size_t(instrument_count) + sample_count + pattern_count);
    if (!in.has(kOrdersAt, tables)) return fail("the order list and offset tables run past the end of the file");
    if (pattern_count > kMaxPatterns)
        return fail("the song has " + std::to_string(pattern_count) + " patterns; MXM numbers at most 256");
    // Without instruments each sample becomes an instrument of its own, so the instrument limit
    // then applies to the samples.
    uint32_t numbered = instrument_mode() ? instrument_count : sample_count;
    if (numbered > kMaxInstruments)
        return fail("the song has " + std::to_string(numbered) + (instrument_mode() ? " instruments" : " samples") +
                    "; MXM numbers at most 128 instruments");
    for (uint32_t i = 0; i < order_count; ++i) song.orders.push_back(in.u8(kOrdersAt + i));
    if (!compact_orders(song.orders, order_numbers)) return fail("the order list plays no pattern");
    // The limit is tested after compacting, so it applies to the entries that are left, not to the
    // count in the header.
    if (song.orders.size() > kMaxOrders) {
        warnings.note("the order list has " + std::to_string(song.orders.size()) + " entries; only the first 256 are kept");
        song.orders.resize(kMaxOrders);
    }
    uint8_t speed = in.u8(kSpeedAt), tempo = in.u8(kTempoAt);
    // A speed of 0 becomes 6, and a tempo below 32, such as 20, becomes 125; 32 itself is kept.
    song.initial_speed = speed == 0 ? 6 : speed;
    song.initial_bpm = tempo < 32 ? 125 : tempo;
    song.linear = flags & kFlagLinear;
    // Holds until a sample or instrument in use brings a pan of its own. The setting is song-wide,
    // so a single one switches it off for all.
    song.keep_panning = true;
    song.min_pitch = song.linear ? kLinearMinPitch : kPeriodMinPitch;
    song.max_pitch = song.linear ? kLinearMaxPitch : kPeriodMaxPitch;
    return true;
}

// The entries of pattern p with the repeated masks and values filled in.
bool Reader::decode_pattern(uint32_t p, uint32_t& rows, std::vector<Entry>& entries) const {
    // Callers reuse one vector for pattern after pattern, so it is emptied before the early
    // returns too; otherwise a missing pattern would show the previous one's entries.
    entries.clear();
    size_t at = pattern_at(p);
    // Set ahead of the bounds check, so that a pattern whose header is out of reach still has a
    // valid length for the caller to lay out empty.
    rows = 64;
    if (at == 0) return true;  // an empty pattern of 64 rows
    if (!in.has(at, kPatternHeaderBytes)) return false;
    // The packed length may claim more than the file holds. Decoding then stops at the end of the
    // file and the rows not reached stay empty.
    size_t end = std::min(in.length, at + kPatternHeaderBytes + in.u16le(at));
    rows = std::clamp<uint32_t>(in.u16le(at + 2), 1, kMaxRows);
    at += kPatternHeaderBytes;
    // The memory is new for each pattern, so a repeat never reaches back into another pattern.
    std::array<Entry, kItChannels> last{};
    for (uint32_t row = 0; row < rows && at < end;) {
        uint8_t variable = in.u8(at++);
        // A zero byte closes the row, so a row without entries costs one byte.
        if (variable == 0) {
            ++row;
            continue;
        }
        // The low bits name the channel counted from 1, and the top bit says that a new mask
        // follows. 0x81 is channel 0 with a new mask, 0x01 is channel 0 with the mask it had last.
        Entry& l = last[(variable - 1) & 63];
        if (variable & 0x80) l.mask = in.u8(at++);
        Entry e;
        e.row = row;
        e.channel = (variable - 1) & 63;
        if (l.mask & kMaskNote) l.note = in.u8(at++);
        if (l.mask & kMaskInstrument) l.instrument = in.u8(at++);
        if (l.mask & kMaskVolume) l.volume = in.u8(at++);
        if (l.mask & kMaskEffect) l.command = in.u8(at), l.param = in.u8(at + 1), at += 2;
        // The "last" bits (4..7) carry the field repeated from this channel's last entry.
        constexpr uint8_t kRepeats = kMaskLastNote | kMaskLastInstrument | kMaskLastVolume | kMaskLastEffect;
        // Mask 0x21 reads a new note and repeats the last instrument: 0x20 shifted down is 0x02,
        // and joined with 0x01 it gives 0x03, note and instrument both present.
        e.mask = uint8_t((l.mask | (l.mask & kRepeats) >> 4) & 0x0F);
        e.note = l.note, e.instrument = l.instrument, e.volume = l.volume, e.command = l.command, e.param = l.param;
        entries.push_back(e);
    }
    return true;
}

// The channels that carry notes or commands, in order, at most 32 of them.
bool Reader::channels() {
    std::array<bool, kItChannels> used{};
    std::vector<Entry> entries;
    // The range starts inside out, so the first note within MXM's range sets both ends.
    int32_t lowest = int32_t(kNoteCount), highest = 1;
    for (uint32_t p = 0; p < pattern_count; ++p) {
        uint32_t rows;
        // A pattern that cannot be decoded is passed over silently here, as patterns() warns about
        // it later.
        if (!decode_pattern(p, rows, entries)) continue;
        for (const Entry& e : entries) {
            used[e.channel] = true;
            // Notes on a disabled channel are never converted, so they must not widen the range
            // that decides the shift.
            bool heard = !(in.u8(kChannelPanAt + e.channel) & kChannelDisabled);
            if (!heard || !(e.mask & kMaskNote) || e.note >= kItNotes) continue;
            int32_t note = int32_t(e.note) - int32_t(kItNoteOffset);
            lowest = std::min(lowest, note), highest = std::max(highest, note);
        }
    }
    bool stereo = flags & kFlagStereo;
    uint32_t count = 0, dropped = 0, quiet = 0;
    song.initial_panning.fill(128);
    for (uint32_t c = 0; c < kItChannels; ++c) {
        channel_of[c] = -1;
        uint8_t pan = in.u8(kChannelPanAt + c);
        if (!used[c] || (pan & kChannelDisabled)) continue;
        // Channels are packed: only used and enabled ones take a place, so a high IT channel can
        // become a low MXM one. Those met after the 32nd keep -1 and are merely counted.
        if (count == kMaxChannels) {
            ++dropped;
            continue;
        }
        if (in.u8(kChannelVolumeAt + c) < 64) ++quiet;
        // Pan 0..64 becomes 0..255: 32 gives 128, and 64 would give 256 and is held at 255. Mono
        // songs and surround channels are centred.
        song.initial_panning[count] = stereo && pan != kChannelSurround ? uint8_t(std::min(pan * 4, 255)) : 128;
        if (pan == kChannelSurround)
            warnings.note("channel " + std::to_string(c + 1) + " is set to surround; it plays in the centre");
        channel_of[c] = int32_t(count++);
    }
    if (quiet)
        warnings.note(std::to_string(quiet) + " channels have a channel volume below 64, which has no counterpart; "
                      "they play at 64");
    if (dropped)
        warnings.note("the song uses " + std::to_string(count + dropped) + " channels; MXM plays 32 and the last " +
                      std::to_string(dropped) + " are dropped");
    // At least one channel, so that the cell grid has a width even for a song without entries.
    song.channel_count = count ? count : 1;
    // Settled before instruments and patterns are converted, because the keyboard maps and the
    // notes must both be moved by the same amount.
    shift = note_shift(lowest, highest);
    return true;
}

// Expects s.frames already sized by read_sample to what the data can supply. That is why the
// uncompressed loop has no bounds check of its own, and why a null data pointer is never read
// there: the size is then 0.
void Reader::sample_data(uint32_t n, size_t at, uint8_t sample_flags, SongSample& s) {
    size_t data = in.u32le(at + kSmpDataAt);
    uint8_t convert = in.u8(at + kSmpConvertAt);
    const uint8_t* bytes = data < in.length ? in.data + data : nullptr;
    size_t available = data < in.length ? in.length - data : 0;
    if (sample_flags & kSmpCompressed) {
        size_t decoded = bytes ? it_decompress(bytes, available, s.sixteen_bit, convert & kConvertDelta, s.frames) : 0;
        if (decoded < s.frames.size()) warnings.note("sample " + std::to_string(n) + " is cut short in its compressed data");
        return;
    }
    int32_t previous = 0;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        // An 8-bit value is put in the high byte so that one sign flip serves both widths.
        // Unsigned 0x90 becomes 0x9000, then 0x1000, and shifts back down to 16.
        uint16_t v = s.sixteen_bit ? uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8) : uint16_t(bytes[i] << 8);
        if (!(convert & kConvertSigned)) v ^= 0x8000;
        int32_t value = s.sixteen_bit ? int16_t(v) : int16_t(v) >> 8;
        // Each stored value is a step from the frame before, and the sum wraps at the sample's own
        // width: in 8 bits, 100 + 100 gives -56.
        if (convert & kConvertDelta) value = previous = s.sixteen_bit ? int16_t(previous + value) : int8_t(previous + value);
        s.frames[i] = int16_t(value);
    }
}

void Reader::read_sample(uint32_t n, size_t at, ItSample& it) {
    SongSample& s = it.sample;
    uint8_t f = in.u8(at + kSmpFlagsAt);
    s.name = in.text(at + kSmpNameAt, kSongNameBytes);
    s.volume = std::min<uint8_t>(in.u8(at + kSmpVolumeAt), 64);
    s.relative_pitch = rate_relative_pitch(in.u32le(at + kSmpRateAt));
    uint8_t pan = in.u8(at + kSmpPanAt);
    it.pan_used = pan & kPanUsed;
    s.panning = uint8_t(std::min((pan & 0x7F) * 4, 255));
    it.vib_speed = in.u8(at + kSmpVibSpeedAt), it.vib_depth = in.u8(at + kSmpVibDepthAt);
    it.vib_rate = in.u8(at + kSmpVibRateAt), it.vib_type = in.u8(at + kSmpVibTypeAt);
    uint32_t length = in.u32le(at + kSmpLengthAt);
    // Left only after volume, pitch, pan and vibrato are read, so an empty sample still hands
    // those settings to its instrument.
    if (!(f & kSmpHasData) || length == 0) return;
    s.sixteen_bit = f & kSmp16Bit;
    if (f & kSmpStereo) warnings.note("sample " + std::to_string(n) + " is stereo; its left half is kept");
    bool loop = f & kSmpLoop, sustain = f & kSmpSustain;
    // The plain loop wins when both are present. With neither, the sustain fields are read but the
    // flag test below ignores them.
    uint32_t start = in.u32le(at + (loop ? kSmpLoopStartAt : kSmpSustainStartAt));
    uint32_t end = std::min(length, in.u32le(at + (loop ? kSmpLoopEndAt : kSmpSustainEndAt)));
    if (sustain) warnings.note("sample " + std::to_string(n) + " has a sustain loop, which " +
                               (loop ? "is dropped for its loop" : "plays as a plain loop"));
    // A loop whose end, once held to the sample's length, is not past its start is dropped, and
    // the sample plays without one.
    if ((loop || sustain) && end > start) {
        s.loop = f & (loop ? kSmpPingPong : kSmpPingPongSustain) ? LoopKind::pingpong : LoopKind::forward;
        s.loop_start = start;
        s.loop_length = end - start;
    }
    // No more frames than the file could hold: a compressed frame takes at least one bit.
    size_t data = in.u32le(at + kSmpDataAt);
    size_t available = data < in.length ? in.length - data : 0;
    // With 1000 bytes left in the file, a sample can have at most 500 16-bit frames, 1000 8-bit
    // ones or 8000 compressed ones.
    size_t most = f & kSmpCompressed ? 8 * available : available / (s.sixteen_bit ? 2 : 1);
    if (most < length) warnings.note("sample " + std::to_string(n) + " is cut short by the end of the file");
    s.frames.resize(std::min<size_t>(length, most));
    sample_data(n, at, f, s);
    uint8_t global = in.u8(at + kSmpGlobalAt);
    // A global volume of 48 turns a frame of 100 into 75. This has to follow the decoding, since
    // delta values build on unscaled frames.
    if (global < 64) {
        // The sample's own volume scales whatever plays it: kept in its frames.
        for (int16_t& frame : s.frames) frame = int16_t(frame * global / 64);
    }
}

// Works in two passes: the first only adds up the claimed lengths, and the second reads the
// records once the total is accepted.
bool Reader::read_samples() {
    // What the headers claim, bounded by what the file could supply (a
    // compressed frame takes at least one bit), before anything is allocated.
    uint64_t claimed = 0;
    for (uint32_t n = 0; n < sample_count; ++n) {
        size_t at = sample_at(n);
        if (in.has(at, kSampleBytes) && (in.u8(at + kSmpFlagsAt) & kSmpHasData))
            claimed += std::min<uint64_t>(in.u32le(at + kSmpLengthAt), 8 * uint64_t(in.length));
    }
    if (claimed > kMaxSampleFrames)
        return fail("its samples claim " + std::to_string(claimed) + " frames, more than an import takes");
    // One slot for each number, so that sample n stays at n - 1 even when records are missing;
    // such a slot keeps its defaults and has no frames.
    samples.resize(sample_count);
    for (uint32_t n = 0; n < sample_count; ++n) {
        size_t at = sample_at(n);
        if (!in.has(at, kSampleBytes) || std::memcmp(in.data + at, "IMPS", 4) != 0) {
            warnings.note("sample " + std::to_string(n + 1) + " has no sample record; it is silent");
            continue;
        }
        read_sample(n + 1, at, samples[n]);
    }
    return true;
}

void autovibrato(const ItSample& it, SongInstrument& ins) {
    ins.autovib_wave = kAutovibWave[it.vib_type & 3];
    // Half of IT's depth, held at 31: 40 gives 20, and 64 would give 32 and becomes 31.
    ins.autovib_depth = std::min<uint8_t>(it.vib_depth / 2, 0x1F);
    ins.autovib_rate = it.vib_speed;
    // IT's rate is the depth's growth a tick, in 1/256: full depth after 256 / rate ticks.
    ins.autovib_sweep = it.vib_rate ? uint8_t(std::min(256 / it.vib_rate, 127)) : 0;
}

// Sample mode: each sample is the instrument of its number.
void Reader::sample_instruments() {
    song.instruments.resize(sample_count);
    for (uint32_t n = 0; n < sample_count; ++n) {
        SongInstrument& ins = song.instruments[n];
        // This value stands apart from real fades, which instrument_fields holds at one less.
        ins.fadeout = kFadeoutCut;
        ins.name = samples[n].sample.name;
        autovibrato(samples[n], ins);
        if (samples[n].pan_used) song.keep_panning = false;
        // The sample map keeps its initial zeros, so every note plays this one sample. The move
        // comes last because the name, vibrato and pan flag are taken from the source first.
        ins.samples.push_back(std::move(samples[n].sample));
    }
}

void Reader::envelope(size_t at, SongEnvelope& env, bool panning, uint32_t n, const char* which) {
    uint8_t f = in.u8(at);
    uint32_t count = std::min<uint32_t>(in.u8(at + 1), kEnvMaxNodes);
    env.enabled = (f & kEnvOn) && count > 0;
    if (!env.enabled) return;
    if (count > kMxmEnvPoints) {
        tally.add(std::string(which) + " envelopes of more than 12 points keep their first 12", n);
        // The lowered count also bounds the loop and sustain indexes below.
        count = kMxmEnvPoints;
    }
    for (uint32_t k = 0; k < count; ++k) {
        size_t node = at + kEnvNodesAt + kEnvNodeBytes * k;
        // Panning nodes are signed around the centre: -32 becomes 0, 0 becomes 32 and 32 becomes
        // 64.
        int32_t value = panning ? int8_t(in.u8(node)) + 32 : in.u8(node);
        env.points.push_back({in.u16le(node + 1), uint8_t(std::clamp(value, 0, 64))});
    }
    // Indexes are held to the last point kept, so a loop end of 15 in an envelope cut to 12 points
    // becomes 11. The early return guarantees a count of at least 1, so the subtraction cannot
    // wrap.
    auto index = [&](size_t field) { return uint8_t(std::min<uint32_t>(in.u8(at + field), count - 1)); };
    env.loop_enabled = f & kEnvLoop;
    env.loop_start = index(2), env.loop_end = index(3);
    env.sustain_enabled = f & kEnvSustain;
    // Field 5 is the end of the sustain loop. Its start, field 4, serves only to tell whether
    // there is a loop to report.
    env.sustain = index(5);
    if (env.sustain_enabled && in.u8(at + 4) != in.u8(at + 5))
        tally.add(std::string(which) + " envelope sustain loops hold at their last point", n);
}

// The fields ahead of the keyboard; returns the instrument's pan byte.
uint8_t Reader::instrument_fields(uint32_t n, size_t at, SongInstrument& ins) {
    ins.name = in.text(at + kInsNameAt, kSongNameBytes);
    if (compatible < kNewInstrumentFormat) {
        // The old record: fadeout from 512 at 0x18, the new note action at 0x1A, no pan.
        ins.fadeout = uint16_t(std::min<uint32_t>(in.u16le(at + kOldInsFadeoutAt) * kOldFadeoutScale, kFadeoutCut - 1));
        if (in.u8(at + kOldInsNnaAt) != 0) tally.add("new note actions other than cut play as cut", n);
        tally.add("old-format instrument envelopes were dropped", n);
        // Reporting no pan makes instrument() leave each sample its own.
        return kInsPanUnused;
    }
    // IT's 1024 becomes 32768. A stored 2048 would give 65536 and is held at 65534, clear of the
    // cut value.
    ins.fadeout = uint16_t(std::min<uint32_t>(in.u16le(at + kInsFadeoutAt) * kFadeoutScale, kFadeoutCut - 1));
    if (in.u8(at + kInsNnaAt) != 0) tally.add("new note actions other than cut play as cut", n);
    if (in.u8(at + kInsGlobalAt) < 128) tally.add("instrument volumes below 128 play as 128", n);
    envelope(at + kInsVolumeEnvAt, ins.volume_envelope, false, n, "volume");
    envelope(at + kInsPanEnvAt, ins.panning_envelope, true, n, "panning");
    uint8_t pitch_flags = in.u8(at + kInsPitchEnvAt);
    if (pitch_flags & kEnvOn)
        tally.add(std::string(pitch_flags & kEnvFilter ? "filter" : "pitch") +
                      " envelopes have no counterpart and were dropped",
                  n);
    return in.u8(at + kInsPanAt);
}

// first_sample and owner run on from one instrument to the next: the first is the song-wide index
// at which this instrument's samples begin, the second names the MXM sample that holds each IT
// sample's frames.
void Reader::instrument(uint32_t n, size_t at, SongInstrument& ins, int32_t& first_sample,
                        std::vector<int32_t>& owner) {
    uint8_t pan = instrument_fields(n, at, ins);
    // One MXM sample per (sample, transposition) the keyboard uses.
    std::map<std::pair<uint32_t, int32_t>, uint8_t> made;
    // 0xFF lies beyond any sample index here, as an instrument makes at most one sample per note,
    // so keys left unmapped are silent.
    ins.sample_map.fill(0xFF);
    for (uint32_t note = 1; note <= kNoteCount; ++note) {
        // The inverse of the step in cell(): with no shift MXM's 49 looks up IT's 60, with a shift
        // of 12 it looks up 72. A negative result turns into a huge number and fails the next
        // test.
        auto it_note = uint32_t(int32_t(note + kItNoteOffset) + shift);
        if (it_note >= kItNotes) continue;
        uint8_t target = in.u8(at + kInsKeyboardAt + 2 * it_note), number = in.u8(at + kInsKeyboardAt + 2 * it_note + 1);
        if (number == 0 || number > sample_count || target >= kItNotes) continue;
        // This local shift hides the song-wide one. It is the key's own transposition: key 60
        // sounding as 72 gives 12.
        int32_t shift = int32_t(target) - int32_t(it_note);
        // The size before the push below is the index the new sample will get. A pair met before
        // returns its earlier index, and nothing is added.
        auto [it, fresh] = made.try_emplace({number - 1u, shift}, uint8_t(ins.samples.size()));
        if (fresh) {
            const ItSample& source = samples[number - 1];
            SongSample copy = source.sample;
            // A semitone is 256 units, so a transposition of 12 adds 3072. The clamp keeps the sum
            // within 16 bits.
            copy.relative_pitch = int16_t(std::clamp(copy.relative_pitch + 256 * shift, -32768, 32767));
            // Frames are stored once in the song. The first MXM sample made from an IT sample
            // keeps them and becomes their owner; later ones, in this or another instrument, drop
            // theirs and refer to it.
            if (owner[number - 1] >= 0) copy.frames.clear(), copy.same_frames_as = owner[number - 1];
            else owner[number - 1] = first_sample + int32_t(ins.samples.size());
            if (source.pan_used || !(pan & kInsPanUnused)) song.keep_panning = false;
            // An instrument's pan replaces the one its sample brought.
            if (!(pan & kInsPanUnused)) copy.panning = uint8_t(std::min((pan & 0x7F) * 4, 255));
            // MXM has one auto-vibrato per instrument, so the sample of the lowest mapped note
            // supplies it.
            if (ins.samples.empty()) autovibrato(source, ins);
            ins.samples.push_back(std::move(copy));
        }
        ins.sample_map[note - 1] = it->second;
    }
    first_sample += int32_t(ins.samples.size());
}

void Reader::instruments() {
    song.instruments.resize(instrument_count);
    std::vector<int32_t> owner(sample_count, -1);  // song-wide index of the MXM sample holding each one's frames
    int32_t first_sample = 0;
    for (uint32_t n = 0; n < instrument_count; ++n) {
        size_t at = instrument_at(n);
        if (!in.has(at, kInstrumentBytes) || std::memcmp(in.data + at, "IMPI", 4) != 0) {
            warnings.note("instrument " + std::to_string(n + 1) + " has no instrument record; it is silent");
            // The instrument keeps its place in the numbering but has no samples, so first_sample
            // rightly stays where it is.
            continue;
        }
        instrument(n + 1, at, song.instruments[n], first_sample, owner);
    }
    // Frames are moved, not copied, where only one instrument plays them.
    samples.clear();
}

void Reader::volume_column(uint8_t v, SongCell& c, LetterMemory& memory, const WarningPlace& place) {
    constexpr size_t kVolumeSlot = 11;  // a/b/c/d share one memory
    // A slide of 0 repeats the channel's last one, and does nothing if there was none. Byte 70 is
    // x = 5 and gives 0x95; a later 65 is x = 0 and gives 0x95 again.
    auto slide = [&](uint8_t base, uint8_t x) {
        if (x) memory.last[kVolumeSlot] = x;
        x = memory.last[kVolumeSlot];
        if (x) c.volume = uint8_t(base + x);
    };
    // Tells whether the effect column left its slot empty. This holds only because cell() maps
    // that column first.
    bool free = c.effect == 0 && c.param == 0;
    auto effect = [&](uint8_t e, uint8_t p, const char* what) {
        if (free) c.effect = e, c.param = p;
        else warnings.add(std::string("volume-column ") + what + " beside an effect has no counterpart and was dropped", place);
    };
    // The value ranges are tried from low to high, and a byte in none of them, 125 to 127 or above
    // 212, leaves the cell as it is. Portamento is scaled by four, so 108 slides down by 12.
    if (v <= 64) c.volume = uint8_t(kVolSetFirst + v);
    else if (v <= 74) slide(0x90, uint8_t(v - 65));
    else if (v <= 84) slide(0x80, uint8_t(v - 75));
    else if (v <= 94) slide(0x70, uint8_t(v - 85));
    else if (v <= 104) slide(0x60, uint8_t(v - 95));
    else if (v <= 114) effect(kFxPortaDown, uint8_t(4 * (v - 105)), "portamento");
    else if (v <= 124) effect(kFxPortaUp, uint8_t(4 * (v - 115)), "portamento");
    else if (v >= 128 && v <= 192) {
        // Panning goes into the effect slot when it can, as that is finer: 160 gives 128 there. In
        // the volume column it has only 16 steps, and 160 becomes 0xC8.
        if (free) c.effect = kFxSetPanning, c.param = uint8_t(std::min((v - 128) * 4, 255));
        else c.volume = uint8_t(0xC0 + ((v - 128) * 15 + 32) / 64);
    } else if (v >= 193 && v <= 202) effect(kFxTonePorta, kVolumeColumnPorta[v - 193], "tone portamento");
    else if (v >= 203 && v <= 212) c.volume = uint8_t(0xB0 + (v - 203));
}

void Reader::cell(const Entry& e, SongCell& c, LetterRules& rules, LetterMemory& memory, const WarningPlace& place) {
    if (e.mask & kMaskNote) {
        if (e.note == kNoteOff) c.note = kNoteKeyOff;
        else if (e.note == kNoteCut) c.volume = kVolSetFirst;  // silent at once, as a cut
        else if (e.note >= kFirstNoteFade) {
            warnings.add("note fade has no counterpart and plays as a key off", place);
            c.note = kNoteKeyOff;
        } else if (int32_t n = int32_t(e.note) - int32_t(kItNoteOffset) - shift; n >= 1 && n <= int32_t(kNoteCount)) {
            c.note = uint8_t(n);
        } else warnings.add("notes below C-1 or above B-8 have no counterpart and were dropped", place);
    }
    // A number past the last instrument becomes 0, which also keeps the lookup further down in
    // range.
    if (e.mask & kMaskInstrument) c.instrument = e.instrument <= song.instruments.size() ? e.instrument : 0;
    if (e.mask & kMaskEffect) letter_map_effect(c, e.command, e.param, rules, memory, place, warnings);
    // A note cut has already written its zero volume, which the volume column would overwrite.
    if ((e.mask & kMaskVolume) && !(e.note == kNoteCut && (e.mask & kMaskNote))) volume_column(e.volume, c, memory, place);
    // Only real notes are remembered; a key off leaves the last one in place.
    if (c.note >= 1 && c.note <= kNoteCount) last_note[place.channel] = c.note;
    // An instrument alone sets the volume of the sample its channel's note
    // plays; MXM's player does so only for a keyed note, so it is written out.
    if (!(e.mask & kMaskNote) && c.instrument != 0 && !(e.mask & kMaskVolume)) {
        const SongInstrument& ins = song.instruments[c.instrument - 1];
        // Before any note on the channel, 49, IT's C-5, stands in to choose the sample.
        uint8_t note = last_note[place.channel] ? last_note[place.channel] : uint8_t(49);
        uint8_t index = ins.sample_map[note - 1];
        if (index < ins.samples.size()) c.volume = uint8_t(kVolSetFirst + ins.samples[index].volume);
    }
    take_up_instrument(c, latched[place.channel]);
}

bool Reader::patterns() {
    uint32_t highest = pattern_count;
    // An order may name a pattern the file does not have. Orders 0 and 5 with three patterns make
    // six, and the last three are empty.
    for (uint8_t p : song.orders) highest = std::max<uint32_t>(highest, p + 1u);
    song.patterns.assign(highest, SongPattern{});
    LetterRules rules;
    rules.dialect = LetterDialect::it;
    rules.linear = song.linear;
    rules.link_porta = flags & kFlagLinkPorta;
    rules.old_effects = flags & kFlagOldEffects;
    rules.order_numbers = &order_numbers;
    // Effect memory lasts for the whole song, not for a pattern, which is why the patterns below
    // are converted in playing order. Each is converted once, with the memory as it stands at its
    // first play.
    std::vector<LetterMemory> memory(song.channel_count);
    std::vector<int32_t> orders = first_orders(song.orders, highest);
    std::vector<Entry> entries;
    for (uint32_t p : playing_sequence(song.orders, highest)) {
        SongPattern& pattern = song.patterns[p];
        uint32_t rows = 64;
        if (p < pattern_count && !decode_pattern(p, rows, entries))
            warnings.note("pattern " + std::to_string(p) + " lies past the end of the file; it is empty");
        // Nothing was decoded for such a pattern, so the vector still holds the previous one's
        // entries.
        if (p >= pattern_count) entries.clear();
        pattern.rows = rows;
        pattern.cells.assign(size_t(rows) * song.channel_count, SongCell{});
        rules.rows = rows;
        for (const Entry& e : entries) {
            int32_t ch = channel_of[e.channel];
            if (ch < 0) continue;
            WarningPlace place{orders[p], p, e.row, uint32_t(ch)};
            cell(e, pattern.at(e.row, uint32_t(ch), song.channel_count), rules, memory[size_t(ch)], place);
        }
    }
    // IT's global volume runs to 128 and MXM's to 64: 100 becomes 50, and anything over 128 is
    // held at 64.
    place_global_volume(song, uint8_t(std::min<uint32_t>(in.u8(kGlobalVolumeAt) / 2u, 64)), warnings);
    return true;
}

}  // namespace

bool it_detect(const uint8_t* data, size_t length) { return length >= 4 && std::memcmp(data, "IMPM", 4) == 0; }

// The steps write straight into song and warnings, so after a failure both may be partly filled
// and only fault describes the outcome.
bool it_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault) {
    if (!it_detect(data, length)) {
        fault = "it is not an IT file";
        return false;
    }
    Reader r{ByteReader{data, length}, song, warnings, fault};
    if (!r.header() || !r.channels() || !r.read_samples()) return false;
    if (r.instrument_mode()) r.instruments();
    else r.sample_instruments();
    // The notes are lowered by this shift, so raising the samples by as much keeps the pitch. It
    // has to wait until the instruments have built the song's samples.
    if (r.shift) raise_samples(song, r.shift);
    if (!r.patterns()) return false;
    // Instrument findings are gathered during the import and noted here, each kind as one line
    // with its count.
    r.tally.flush(warnings);
    return true;
}

}  // namespace formats
