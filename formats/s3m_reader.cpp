// S3M reader. Layout: a 96-byte header, the order list, the instruments'
// and patterns' parapointers (offsets in 16-byte paragraphs) and, when the
// header asks for it, 32 channel pans; each instrument an 80-byte record
// pointing at its sample data, each pattern a length word and packed rows.
#include "formats/s3m_reader.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/letter_effects.h"
#include "player/mxm_effects.h"

namespace formats {
namespace {

// Header fields.
constexpr size_t kTitleAt = 0x00, kTitleBytes = 28;
constexpr size_t kOrderCountAt = 0x20, kInstrumentCountAt = 0x22, kPatternCountAt = 0x24;
constexpr size_t kFlagsAt = 0x26, kTrackerAt = 0x28, kSampleFormatAt = 0x2A, kTagAt = 0x2C;
constexpr size_t kGlobalVolumeAt = 0x30, kSpeedAt = 0x31, kTempoAt = 0x32, kMasterVolumeAt = 0x33;
constexpr size_t kPanTableFlagAt = 0x35, kChannelSettingsAt = 0x40, kOrdersAt = 0x60;
constexpr size_t kHeaderBytes = 0x60;
constexpr uint32_t kS3mChannels = 32;
constexpr uint8_t kStereoBit = 0x80;         // in the master volume byte
constexpr uint8_t kPanTablePresent = 252;
constexpr uint8_t kPanGiven = 0x20;          // pan table entry: low nibble is the pan
constexpr uint8_t kChannelOff = 0x80;        // channel setting: disabled
constexpr uint8_t kFirstAdlibChannel = 16;   // settings 16..31 are AdLib channels
constexpr uint16_t kFlagAmigaLimits = 0x10, kFlagFastSlides = 0x40;
constexpr uint16_t kTrackerFastSlides = 0x1300;  // ST3.00 slides on every tick
constexpr uint16_t kUnsignedSamples = 2;
// A four-bit pan times 17 spans 0 to 255 exactly (15 * 17 = 255), so these defaults, 51 and 204,
// are on the same scale as the pan table's entries.
constexpr uint8_t kLeftPan = 0x3 * 17, kRightPan = 0xC * 17;

// Instrument record fields.
constexpr size_t kInstrumentBytes = 0x50;
// The sample's position takes three bytes from kMemsegAt on: the high byte first, then a
// little-endian word.
constexpr size_t kTypeAt = 0x00, kMemsegAt = 0x0D, kLengthAt = 0x10, kLoopStartAt = 0x14, kLoopEndAt = 0x18;
constexpr size_t kVolumeAt = 0x1C, kPackAt = 0x1E, kSampleFlagsAt = 0x1F, kRateAt = 0x20, kNameAt = 0x30;
constexpr size_t kNameBytes = 28;
constexpr uint8_t kTypeSample = 1;
constexpr uint8_t kSampleLoop = 0x01, kSampleStereo = 0x02, kSample16Bit = 0x04;

// Pattern cells.
constexpr uint32_t kRows = 64;
constexpr uint8_t kChannelMask = 0x1F, kHasNote = 0x20, kHasVolume = 0x40, kHasEffect = 0x80;
constexpr uint8_t kNoNote = 255, kNoteCut = 254, kNoVolume = 255;
constexpr uint16_t kFadeoutCut = 0xFFFF;  // key off (the cut note) stops the sample at once

// Pitch limits in MXM periods (4 x ST3's): ST3's own range, or the Amiga's.
constexpr int32_t kMinPitch = 4 * 64, kMaxPitch = 4 * 32767;
// In ST3's own units these are 4 * 113 and 4 * 856; the further factor of 4 brings them to MXM
// periods, 1808 to 13696.
constexpr int32_t kAmigaMinPitch = 16 * 113, kAmigaMaxPitch = 16 * 856;

// The state of one import. The steps must run as header, samples, patterns: header sets the counts
// and the channel map the others index by, and patterns reads the volumes samples stored. It holds
// references to the caller's song, warnings and fault, so it must not outlive them.
struct Reader {
    ByteReader in;
    Song& song;
    ImportWarnings& warnings;
    std::string& fault;
    uint32_t order_count = 0, instrument_count = 0, pattern_count = 0;
    uint16_t flags = 0;
    std::array<int32_t, kS3mChannels> channel_of{};  // MXM channel per S3M channel, -1 not played
    std::array<bool, kS3mChannels> adlib{};
    // Filled by compact_orders in header and lent by pointer to the effect rules in patterns, so
    // it has to stay in place while cells are unpacked.
    std::vector<int32_t> order_numbers{};
    bool adlib_notes = false;
    int32_t shift = 0;  // semitones every note is lowered by
    std::array<uint8_t, kMaxChannels> latched{};  // instruments given alone, per channel, while reading

    // Always returns false, so a failing step can set the fault and leave in one statement.
    bool fail(std::string text) {
        fault = std::move(text);
        return false;
    }

    size_t parapointer(size_t at) const { return size_t(in.u16le(at)) * 16; }
    // Orders take one byte each and pointers two, so the instrument pointers may start at an odd
    // offset: 3 orders put them at 0x63.
    size_t instrument_pointers() const { return kOrdersAt + order_count; }
    size_t pattern_pointers() const { return instrument_pointers() + 2 * size_t(instrument_count); }

    bool header();
    void channels();
    bool samples();
    bool sample(uint32_t n, size_t at, SongSample& s);
    bool patterns();
    template <typename Visit>
    void entries(uint32_t p, Visit visit) const;
    void note_range();
    void unpack(uint32_t p, LetterRules& rules, std::vector<LetterMemory>& memory, WarningPlace place);
    void cell(SongCell& c, const uint8_t* fields, uint8_t what, LetterRules& rules, LetterMemory& memory,
              const WarningPlace& place);
};

bool Reader::header() {
    if (!in.has(0, kHeaderBytes)) return fail("the file is too short for an S3M header");
    song.title = in.text(kTitleAt, kTitleBytes);
    order_count = in.u16le(kOrderCountAt);
    instrument_count = in.u16le(kInstrumentCountAt);
    pattern_count = in.u16le(kPatternCountAt);
    flags = in.u16le(kFlagsAt);
    if (order_count == 0) return fail("the song's order list is empty");
    // Checks all three tables at once, so the later parapointer lookups for any instrument or
    // pattern below its count stay inside the file.
    if (!in.has(kOrdersAt, order_count + 2 * size_t(instrument_count) + 2 * size_t(pattern_count)))
        return fail("the order list and offset tables run past the end of the file");
    if (instrument_count > kMaxInstruments)
        return fail("the song has " + std::to_string(instrument_count) + " instruments; MXM numbers at most 128");
    // The raw order bytes are copied first, markers included. order_count itself keeps the file's
    // figure afterwards, because the offsets of both pointer tables are computed from it and not
    // from the compacted list.
    for (uint32_t i = 0; i < order_count; ++i) song.orders.push_back(in.u8(kOrdersAt + i));
    if (!compact_orders(song.orders, order_numbers)) return fail("the order list plays no pattern");
    if (song.orders.size() > kMaxOrders) {
        warnings.note("the order list has " + std::to_string(song.orders.size()) + " entries; only the first 256 are kept");
        song.orders.resize(kMaxOrders);
    }
    uint8_t speed = in.u8(kSpeedAt), tempo = in.u8(kTempoAt);
    // Speeds 0 and 255 count as unset and become 6; a tempo of 32 or less becomes 125, while 33 is
    // taken as it is.
    song.initial_speed = speed == 0 || speed == 255 ? 6 : speed;
    song.initial_bpm = tempo < 33 ? 125 : tempo;
    song.linear = false;
    song.keep_panning = true;  // S3M samples carry no panning: the channel's stays
    bool amiga = flags & kFlagAmigaLimits;
    song.min_pitch = amiga ? kAmigaMinPitch : kMinPitch;
    song.max_pitch = amiga ? kAmigaMaxPitch : kMaxPitch;
    // Has to come after the counts are read, since the pan table is found behind the pattern
    // pointers.
    channels();
    if (song.channel_count == 0) return fail("the song has no sample channels");
    return true;
}

// Enabled sample channels in their order; pans from the stereo flag or the table.
void Reader::channels() {
    bool stereo = in.u8(kMasterVolumeAt) & kStereoBit;
    size_t pans = pattern_pointers() + 2 * size_t(pattern_count);
    // The table is used only when the header announces it and all 32 bytes are there; otherwise
    // each channel keeps its default side.
    bool table = in.u8(kPanTableFlagAt) == kPanTablePresent && in.has(pans, kS3mChannels);
    song.initial_panning.fill(128);
    uint32_t count = 0;
    for (uint32_t c = 0; c < kS3mChannels; ++c) {
        uint8_t setting = in.u8(kChannelSettingsAt + c);
        channel_of[c] = -1;
        // An enabled AdLib channel gets no MXM channel but is remembered, so that unpack can tell
        // whether the song really plays notes on it.
        adlib[c] = !(setting & kChannelOff) && setting >= kFirstAdlibChannel;
        if ((setting & kChannelOff) || setting >= kFirstAdlibChannel) continue;
        uint8_t pan = setting < 8 ? kLeftPan : kRightPan;
        // An entry without the kPanGiven bit leaves the default. With it, 0x2A gives 10 * 17 =
        // 170.
        if (table && (in.u8(pans + c) & kPanGiven)) pan = uint8_t((in.u8(pans + c) & 0xF) * 17);
        // Without the stereo bit each channel sits in the centre at 128, whatever the table says.
        song.initial_panning[count] = stereo ? pan : 128;
        // Played channels are numbered without gaps: if only S3M channels 0, 2 and 5 are played,
        // they become 0, 1 and 2.
        channel_of[c] = int32_t(count++);
    }
    song.channel_count = count;
}

// One sample instrument; false only for an AdLib instrument.
bool Reader::sample(uint32_t n, size_t at, SongSample& s) {
    uint8_t type = in.u8(at + kTypeAt);
    if (type > kTypeSample)
        return fail("instrument " + std::to_string(n) + " is an AdLib instrument; the card plays samples only");
    s.name = in.text(at + kNameAt, kNameBytes);
    // An empty instrument (type 0) keeps its name, which often carries song text, and has no
    // frames.
    if (type != kTypeSample) return true;
    uint8_t sample_flags = in.u8(at + kSampleFlagsAt);
    s.sixteen_bit = sample_flags & kSample16Bit;
    s.volume = std::min<uint8_t>(in.u8(at + kVolumeAt), 64);
    s.relative_pitch = rate_relative_pitch(in.u32le(at + kRateAt));
    uint32_t length = in.u32le(at + kLengthAt);
    uint32_t loop_start = in.u32le(at + kLoopStartAt), loop_end = in.u32le(at + kLoopEndAt);
    // A loop counts only when it is not empty and starts inside the sample. Its end is cut to the
    // length: with length 1000, start 200 and end 1200 the loop is 800 frames long.
    if ((sample_flags & kSampleLoop) && loop_end > loop_start && loop_start < length) {
        s.loop = LoopKind::forward;
        s.loop_start = loop_start;
        s.loop_length = std::min(loop_end, length) - loop_start;
    }
    if (in.u8(at + kPackAt) != 0) {
        warnings.note("instrument " + std::to_string(n) + " is ADPCM-packed, which is not supported; it is left silent");
        s.loop = LoopKind::none;
        return true;
    }
    if (sample_flags & kSampleStereo) warnings.note("instrument " + std::to_string(n) + " is stereo; its left half is kept");
    // The three bytes form a paragraph number: high byte 0x01 and word 0x2345 give 0x12345 * 16 =
    // 0x123450.
    size_t data = (size_t(in.u8(at + kMemsegAt)) << 16 | in.u16le(at + kMemsegAt + 1)) * 16;
    size_t width = s.sixteen_bit ? 2 : 1;
    // Counted in whole frames. Data starting past the end gives 0 here; without that test the
    // unsigned subtraction would wrap to a huge number.
    size_t available = data < in.length ? (in.length - data) / width : 0;
    if (available < length) warnings.note("instrument " + std::to_string(n) + " is cut short by the end of the file");
    s.frames.resize(std::min<size_t>(length, available));
    bool is_unsigned = in.u16le(kSampleFormatAt) == kUnsignedSamples;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        // An 8-bit value is put in the high byte so that flipping the top bit turns unsigned into
        // signed for both widths. It is then shifted back down with its sign: unsigned 0x90
        // becomes 0x9000, then 0x1000, then 16. Frames of 8-bit samples thus stay within -128 to
        // 127.
        uint16_t v = s.sixteen_bit ? in.u16le(data + 2 * i) : uint16_t(in.u8(data + i) << 8);
        if (is_unsigned) v ^= 0x8000;
        s.frames[i] = s.sixteen_bit ? int16_t(v) : int16_t(int16_t(v) >> 8);
    }
    return true;
}

bool Reader::samples() {
    // What the headers claim, bounded by the file, before anything is allocated.
    uint64_t claimed = 0;
    for (uint32_t n = 0; n < instrument_count; ++n) {
        size_t at = parapointer(instrument_pointers() + 2 * n);
        // Each length is capped at the file's size, so one absurd length field cannot by itself
        // push the sum past the limit.
        if (in.u8(at + kTypeAt) == kTypeSample) claimed += std::min<uint64_t>(in.u32le(at + kLengthAt), in.length);
    }
    if (claimed > kMaxSampleFrames)
        return fail("its samples claim " + std::to_string(claimed) + " frames, more than an import takes");
    // One entry per instrument number, even for empty ones, so the numbers in pattern cells stay
    // valid as indices.
    song.instruments.resize(instrument_count);
    for (uint32_t n = 0; n < instrument_count; ++n) {
        size_t at = parapointer(instrument_pointers() + 2 * n);
        SongInstrument& ins = song.instruments[n];
        ins.fadeout = kFadeoutCut;
        // There is exactly one sample, present even when the record is unreadable, because cell
        // reads samples[0] without checking.
        ins.samples.resize(1);
        if (!in.has(at, kInstrumentBytes)) {
            warnings.note("instrument " + std::to_string(n + 1) + " lies past the end of the file; it is empty");
            continue;
        }
        if (!sample(n + 1, at, ins.samples[0])) return false;
        ins.name = ins.samples[0].name;
    }
    return true;
}

void Reader::cell(SongCell& c, const uint8_t* fields, uint8_t what, LetterRules& rules, LetterMemory& memory,
                  const WarningPlace& place) {
    if (what & kHasNote) {
        uint8_t note = fields[0];
        if (note == kNoteCut) c.note = kNoteKeyOff;
        else if (note != kNoNote) {
            // The high nibble is the octave and the low one the semitone, and MXM counts from 1:
            // 0x42 gives 4 * 12 + 2 + 1 = 51 before the shift. Low nibbles of 12 and up name no
            // semitone and are dropped.
            int32_t mxm = (note >> 4) * 12 + (note & 0xF) + 1 - shift;
            if ((note & 0xF) < 12 && mxm >= 1 && mxm <= int32_t(kNoteCount)) c.note = uint8_t(mxm);
            else warnings.add("note byte " + std::to_string(note) + " is not a note MXM plays and was dropped", place);
        }
        // Numbers beyond the instrument count become 0, none, which also keeps the index into
        // song.instruments below within range.
        c.instrument = fields[1] <= instrument_count ? fields[1] : 0;
    }
    if ((what & kHasVolume) && fields[2] != kNoVolume) c.volume = uint8_t(kVolSetFirst + std::min<uint8_t>(fields[2], 64));
    // An instrument alone sets its sample's volume, whatever the channel
    // plays; MXM's player does so only for a keyed note, so it is written out.
    if (c.note == 0 && c.instrument != 0 && c.volume == 0 && (what & kHasNote) && fields[0] == kNoNote)
        c.volume = uint8_t(kVolSetFirst + song.instruments[c.instrument - 1].samples[0].volume);
    take_up_instrument(c, latched[place.channel]);
    if (what & kHasEffect) {
        letter_map_effect(c, fields[3], fields[4], rules, memory, place, warnings);
        // Effects are stored as letter numbers with A as 1, so 'D' - 64 is 4. The slide has
        // already been mapped above; this adds only the warning.
        if (fields[3] == 'D' - 64 && (flags & kFlagFastSlides || in.u16le(kTrackerAt) == kTrackerFastSlides))
            warnings.add("volume slides on the row's first tick (Scream Tracker 3.00) have no counterpart and "
                         "start on the second",
                         place);
    }
}

// Decodes one packed pattern and calls visit for each entry, storing nothing, so note_range and
// unpack see exactly the same entries. A zero parapointer means an empty pattern and gives no
// calls.
template <typename Visit>
void Reader::entries(uint32_t p, Visit visit) const {
    size_t at = parapointer(pattern_pointers() + 2 * p);
    if (at == 0 || !in.has(at, 2)) return;
    // The length word counts itself, so the end is measured from the word's own position, and it
    // is capped at the end of the file.
    size_t end = std::min(in.length, at + in.u16le(at));
    at += 2;
    // Only a zero byte moves on to the next row; the loop ends after 64 of them or where the data
    // stops, leaving the remaining rows empty.
    for (uint32_t row = 0; row < kRows && at < end;) {
        uint8_t what = in.u8(at++);
        if (what == 0) {
            ++row;
            continue;
        }
        // Parts the entry lacks keep these "none" values. The parts follow in a fixed order: 0xA3
        // means channel 3 with a note, an instrument and an effect, so four bytes follow and the
        // volume stays kNoVolume.
        uint8_t fields[5] = {kNoNote, 0, kNoVolume, 0, 0};
        if (what & kHasNote) fields[0] = in.u8(at), fields[1] = in.u8(at + 1), at += 2;
        if (what & kHasVolume) fields[2] = in.u8(at++);
        if (what & kHasEffect) fields[3] = in.u8(at), fields[4] = in.u8(at + 1), at += 2;
        visit(row, uint32_t(what & kChannelMask), what, fields);
    }
}

// The notes the song plays, in MXM's numbering before any shift.
void Reader::note_range() {
    // The limits start crossed over so that the first note found sets both.
    int32_t lowest = int32_t(kNoteCount), highest = 1;
    for (uint32_t p = 0; p < pattern_count; ++p) {
        entries(p, [&](uint32_t, uint32_t channel, uint8_t what, const uint8_t* fields) {
            if (!(what & kHasNote) || fields[0] >= kNoteCut || (fields[0] & 0xF) >= 12 || channel_of[channel] < 0) return;
            int32_t note = (fields[0] >> 4) * 12 + (fields[0] & 0xF) + 1;
            lowest = std::min(lowest, note), highest = std::max(highest, note);
        });
    }
    // Notes go down by shift in cell and samples go up by the same amount here, so the pitch heard
    // is unchanged. This must precede unpacking, which already subtracts the shift.
    shift = note_shift(lowest, highest);
    if (shift) raise_samples(song, shift);
}

void Reader::unpack(uint32_t p, LetterRules& rules, std::vector<LetterMemory>& memory, WarningPlace place) {
    SongPattern& pattern = song.patterns[p];
    entries(p, [&](uint32_t row, uint32_t s3m_channel, uint8_t what, const uint8_t* fields) {
        // Tested before the return below, since AdLib channels are mapped to -1 and would never
        // get this far.
        if (adlib[s3m_channel] && (what & kHasNote) && fields[0] < kNoteCut) adlib_notes = true;
        int32_t ch = channel_of[s3m_channel];
        if (ch < 0) return;
        place.row = row;
        place.channel = uint32_t(ch);
        cell(pattern.at(row, uint32_t(ch), song.channel_count), fields, what, rules, memory[size_t(ch)], place);
    });
}

bool Reader::patterns() {
    // An order may name a pattern the file does not hold; it gets an empty one. With 5 patterns
    // and an order of 9, ten are made.
    uint32_t highest = pattern_count;
    for (uint8_t p : song.orders) highest = std::max<uint32_t>(highest, p + 1u);
    song.patterns.assign(highest, SongPattern{});
    for (SongPattern& pattern : song.patterns) pattern.cells.assign(size_t(kRows) * song.channel_count, SongCell{});
    LetterRules rules;
    rules.dialect = LetterDialect::s3m;
    rules.order_numbers = &order_numbers;
    // One memory per played channel, shared by all the patterns, so an effect's remembered value
    // carries over from one pattern to the next.
    std::vector<LetterMemory> memory(song.channel_count);
    std::vector<int32_t> orders = first_orders(song.orders, highest);
    note_range();
    // In playing order, so that memories carry as heard and warnings name the first place.
    for (uint32_t p : playing_sequence(song.orders, highest)) {
        // Patterns past the file's count have no pointer to follow and keep their blank cells.
        if (p < pattern_count) unpack(p, rules, memory, WarningPlace{orders[p], p, 0, 0});
    }
    // Can be decided only now, because unpack sets the flag as it goes. AdLib channels that are
    // enabled but play no notes do not stop the import.
    if (adlib_notes) return fail("the song plays notes on AdLib channels; the card plays samples only");
    place_global_volume(song, std::min<uint8_t>(in.u8(kGlobalVolumeAt), 64), warnings);
    return true;
}

}  // namespace

bool s3m_detect(const uint8_t* data, size_t length) {
    // The length test comes first so that the compare never reads past the data; it needs 48
    // bytes.
    return length >= kTagAt + 4 && std::memcmp(data + kTagAt, "SCRM", 4) == 0;
}

bool s3m_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault) {
    if (!s3m_detect(data, length)) {
        fault = "it is not an S3M file";
        return false;
    }
    // The master volume is left out: Scream Tracker did not apply it on the GUS.
    Reader reader{ByteReader{data, length}, song, warnings, fault};
    // The chain stops at the first step that fails, and that step has set fault; song may be
    // partly filled by then.
    return reader.header() && reader.samples() && reader.patterns();
}

}  // namespace formats
