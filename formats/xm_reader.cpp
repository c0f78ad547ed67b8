// XM reader. Layout of version 1.04: a 60-byte preamble, the song header,
// the patterns (each a header and packed rows), then the instruments, each
// followed by its sample headers and their delta-coded data.
#include "formats/xm_reader.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/effect_mapping.h"
#include "formats/effect_names.h"
#include "formats/tracker_effects.h"
#include "formats/xm_layout.h"

namespace formats {
namespace {

// Turns an XM file's bytes into a Song and maps its cells to MXM's effects. One Reader does the
// work in four stages run by xm_read: header, patterns, instruments, frames. The first three pass
// a byte position along, since where each record starts is known only once the one before it has
// been measured. Pattern rows and sample data are first located and bounds-checked, then decoded
// later: rows in playing order, frames after the total size of the kept samples is known. Damage
// that can be worked around becomes a warning; the rest sets the fault text and stops the chain.
constexpr char kMagic[] = "Extended Module: ";
// 17, the size of the header field. kMagic itself is 18 bytes with its terminating zero, which the
// file does not hold, so its own sizeof must not be used for the comparison.
constexpr size_t kMagicLength = sizeof XmHeader::magic;
constexpr uint16_t kVersion104 = 0x0104;
constexpr uint16_t kFlagLinearTable = 0x0001;

constexpr uint8_t kPackedFollows = 0x80;  // a packed cell: the low bits say which fields follow
constexpr uint8_t kPackedNote = 0x01, kPackedInstrument = 0x02, kPackedVolume = 0x04, kPackedEffect = 0x08,
                  kPackedParam = 0x10;

constexpr uint8_t kEnvelopeOn = 0x01, kEnvelopeSustain = 0x02, kEnvelopeLoop = 0x04;
constexpr uint8_t kSampleLoopMask = 0x03, kSampleForward = 1, kSamplePingPong = 2;
constexpr uint8_t kSample16Bit = 0x10, kSampleStereo = 0x20;
constexpr uint8_t kSampleAdpcm = 0xAD;
constexpr uint16_t kFadeoutCut = 0xFFFF;      // key off without a volume envelope cuts the note
constexpr uint32_t kMaxSamplesReached = 256;  // a note-map entry is a byte

// Linear mode: FT2's periods 1..31999 in 1/64 semitone, as MXM pitch
// (4 x period - 18432), kept to the 16 bits pitch_to_frequency reads.
constexpr int32_t kLinearMinPitch = 4 * 1 - 18432;
// The formula would give 4 x 31999 - 18432 = 109564 for the highest period, far past 16 bits,
// hence the cap.
constexpr int32_t kLinearMaxPitch = 32767;
// Period mode: MXM periods are 4 x FT2's; 107 keeps the frequency word of
// the highest period in range at 32 voices.
constexpr int32_t kPeriodMinPitch = 107;
constexpr int32_t kPeriodMaxPitch = 4 * 31999;

// FT2's auto-vibrato waveforms (sine, square, ramp down, ramp up) as MXM's
// (sine, ramp, square, inverse ramp), whose auto-vibrato subtracts.
constexpr uint8_t kAutovibWave[4] = {0, 2, 3, 1};

// A sample's data as its header gives it.
struct SampleData {
    // For an ADPCM sample this is the packed size computed from the header's length, not that
    // length itself, because it is what moves the position to the next sample's data.
    uint32_t bytes = 0;          // in the file
    // Converts the header's byte counts to frames: 4 for a 16-bit stereo sample, so 400 bytes are
    // 100 frames.
    uint32_t frame_bytes = 1;    // 1 or 2, twice for stereo
    uint32_t header_frames = 0;  // what the header claims, no more than the file holds
    bool adpcm = false;
};

// A kept sample's frames, decoded once every sample's size is known.
struct PendingFrames {
    // Points into an instrument's sample vector, so that vector and song.instruments must not be
    // resized between samples() and frames().
    SongSample* sample;
    ByteReader bytes;            // its data in the file
    SampleData data;

    // The smaller of the header's claim and what the data can supply. The divisor leaves stereo
    // out because the left half is stored first: 400 bytes of 16-bit stereo give min(100, 200) =
    // 100 frames, and if the file ends after 120 of them, min(100, 60) = 60 frames, still all from
    // the left half.
    size_t frames() const {
        return std::min<size_t>(data.header_frames, bytes.length / (sample->sixteen_bit ? 2 : 1));
    }
};

// Instruments count from 1 and samples from 0, as the callers' loops do.
std::string sample_name(uint32_t instrument, uint32_t sample) {
    return "instrument " + std::to_string(instrument) + " sample " + std::to_string(sample);
}

// Holds the state the stages share. song, warnings and fault are references to the caller's
// objects, so whatever was read before a failure stays in them.
struct Reader {
    ByteReader in;
    Song& song;
    ImportWarnings& warnings;
    std::string& fault;
    uint32_t pattern_count = 0;
    uint32_t instrument_count = 0;
    std::vector<PendingFrames> pending{};  // kept samples, decoded by frames()

    // Returns false so that a check can set the fault and leave in one statement; each caller
    // passes the false on up to xm_read.
    bool fail(std::string text) {
        fault = std::move(text);
        return false;
    }

    // Fills the song-wide fields and leaves pos at the first pattern. The counts it stores are
    // what patterns() and instruments() loop over, so it has to run first.
    bool header(size_t& pos) {
        const RecordAt h{in, 0};
        // Only the part before the order table must be present; orders missing from a shorter file
        // read as zeros.
        if (!in.has(0, offsetof(XmHeader, orders))) return fail("the file is too short for an XM header");
        uint16_t version = h.u16(offsetof(XmHeader, version));
        if (version < kVersion104)
            return fail("XM version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF) +
                        " is not supported (only 1.04)");
        song.title = h.text(offsetof(XmHeader, title), sizeof XmHeader::title);
        song.restart_order = h.u16(offsetof(XmHeader, restart_order));
        song.channel_count = h.u16(offsetof(XmHeader, channel_count));
        pattern_count = h.u16(offsetof(XmHeader, pattern_count));
        instrument_count = h.u16(offsetof(XmHeader, instrument_count));
        song.linear = h.u16(offsetof(XmHeader, flags)) & kFlagLinearTable;
        if (!counts_fit(h.u16(offsetof(XmHeader, order_count)))) return false;
        // Clamped while still 16 bits wide, since a plain cast would turn 256 into 0. A stored 0
        // becomes 1 and 300 becomes 255.
        song.initial_speed = uint8_t(std::clamp<uint16_t>(h.u16(offsetof(XmHeader, speed)), 1, 255));
        song.initial_bpm = uint8_t(std::clamp<uint16_t>(h.u16(offsetof(XmHeader, bpm)), 1, 255));
        song.initial_panning.fill(128);
        song.keep_panning = false;
        song.min_pitch = song.linear ? kLinearMinPitch : kPeriodMinPitch;
        song.max_pitch = song.linear ? kLinearMaxPitch : kPeriodMaxPitch;
        // The size counts from its own field at offset 60, not from the start of the file: a value
        // of 276 puts the patterns at 336.
        pos = offsetof(XmHeader, header_size) + size_t(h.u32(offsetof(XmHeader, header_size)));
        return true;
    }

    // The header's counts against MXM's limits; reads the order list.
    bool counts_fit(uint32_t order_count) {
        if (song.channel_count == 0) return fail("the song has no channels");
        if (song.channel_count > kMaxChannels)
            return fail("the song has " + std::to_string(song.channel_count) + " channels; MXM plays at most 32");
        if (order_count == 0) return fail("the song's order list is empty");
        // The table in the header has just 256 bytes, so reading more entries would take pattern
        // data for orders.
        if (order_count > kMaxOrders) {
            warnings.note("the order list has " + std::to_string(order_count) + " entries; only the first 256 are kept");
            order_count = kMaxOrders;
        }
        if (pattern_count > kMaxPatterns)
            return fail("the song has " + std::to_string(pattern_count) + " patterns; MXM numbers at most 256");
        // instrument_count is left as it is; instruments() does the trimming and still walks the
        // records past the limit.
        if (instrument_count > kMaxInstruments) {
            warnings.note("the song has " + std::to_string(instrument_count) +
                          " instruments; only the first 128 are kept");
        }
        for (uint32_t i = 0; i < order_count; ++i) song.orders.push_back(in.u8(offsetof(XmHeader, orders) + i));
        // Compared with the count after trimming: with 300 orders cut to 256, a restart at 280
        // goes to 0.
        if (song.restart_order >= order_count) song.restart_order = 0;
        return true;
    }

    // Works in two passes: pattern() walks the headers in file order, the only way to find them,
    // then unpack() fills the cells.
    bool patterns(size_t& pos) {
        // The order list may name patterns the file does not have. With 3 patterns and an order of
        // 7, highest is 8, and patterns 3 to 7 stay as 64 rows of empty cells. An order is a byte,
        // so highest cannot pass 256.
        uint32_t highest = pattern_count;
        for (uint8_t p : song.orders) highest = std::max<uint32_t>(highest, p + 1u);
        song.patterns.assign(highest, SongPattern{});
        for (uint32_t p = 0; p < highest; ++p) {
            song.patterns[p].cells.assign(size_t(64) * song.channel_count, SongCell{});
        }
        std::vector<int32_t> orders = first_orders(song.orders, highest);
        // A null data pointer marks a pattern without a header in the file; the unpacking loop
        // skips those.
        std::vector<ByteReader> packed_rows(highest, ByteReader{nullptr, 0});
        for (uint32_t p = 0; p < pattern_count; ++p) {
            if (!pattern(pos, p, packed_rows[p])) return false;
        }
        // Unpacked in playing order, so that warnings name the first place heard.
        for (uint32_t p : playing_sequence(song.orders, highest)) {
            if (packed_rows[p].data) unpack(song.patterns[p], packed_rows[p], WarningPlace{orders[p], p, 0, 0});
        }
        return true;
    }

    // Pattern p's header at pos: sizes the pattern and finds its packed rows.
    bool pattern(size_t& pos, uint32_t p, ByteReader& packed_rows) {
        const RecordAt h{in, pos};
        if (!in.has(pos, sizeof(XmPatternHeader)))
            return fail("pattern " + std::to_string(p) + " runs past the end of the file");
        uint32_t rows = h.u16(offsetof(XmPatternHeader, rows));
        uint32_t packed = h.u16(offsetof(XmPatternHeader, packed_bytes));
        // Zero rows would leave nothing to play and more than 256 is out of range. The packed size
        // is separate from the row count, so the next pattern is still found.
        if (rows == 0 || rows > 256) {
            warnings.note("pattern " + std::to_string(p) + " claims " + std::to_string(rows) + " rows; read as 64");
            rows = 64;
        }
        // header_length counts from the start of the pattern header: at 336 with a length of 9 and
        // 64 packed bytes, the rows start at 345 and the next header at 409.
        size_t data = pos + h.u32(offsetof(XmPatternHeader, header_length));
        if (!in.has(data, packed)) return fail("pattern " + std::to_string(p) + " runs past the end of the file");
        SongPattern& pattern = song.patterns[p];
        pattern.rows = rows;
        // Replaces the 64-row default from patterns(), now that the real row count is known;
        // unpack() relies on the cells matching rows x channels.
        pattern.cells.assign(size_t(rows) * song.channel_count, SongCell{});
        packed_rows = ByteReader{in.data + data, packed};
        pos = data + packed;
        return true;
    }

    // Cells are stored row by row, channel by channel, with no row markers, so one position runs
    // through all of them. place is a copy, updated for each cell so that warnings name the right
    // spot.
    void unpack(SongPattern& pattern, ByteReader packed, WarningPlace place) {
        size_t at = 0;
        for (uint32_t row = 0; row < pattern.rows; ++row) {
            for (uint32_t ch = 0; ch < song.channel_count; ++ch) {
                // Running out of data is no error: the cells left over stay empty, as does a whole
                // pattern with 0 packed bytes.
                if (at >= packed.length) return;
                place.row = row;
                place.channel = ch;
                unpack_cell(pattern.at(row, ch, song.channel_count), packed, at, place);
            }
        }
    }

    // One packed cell at `at`: a first byte with the top bit set says which
    // fields follow; otherwise all five do.
    void unpack_cell(SongCell& cell, const ByteReader& packed, size_t& at, const WarningPlace& place) {
        // Bytes 83 31 02 give note 0x31 and instrument 2 and take three bytes, while 31 01 40 00
        // 00 has no flag bit and takes five. A lone 80 is an empty cell.
        uint8_t fields = 0x1F;
        uint8_t first = packed.u8(at);
        if (first & kPackedFollows) {
            fields = first;
            // Only a flag byte is stepped over here. Without the top bit, the first byte is the
            // note itself and must be read again below.
            ++at;
        }
        uint8_t note = fields & kPackedNote ? packed.u8(at++) : 0;
        uint8_t instrument = fields & kPackedInstrument ? packed.u8(at++) : 0;
        uint8_t volume = fields & kPackedVolume ? packed.u8(at++) : 0;
        uint8_t effect = fields & kPackedEffect ? packed.u8(at++) : 0;
        uint8_t param = fields & kPackedParam ? packed.u8(at++) : 0;
        if (note > kNoteKeyOff) {
            warnings.add("note value " + std::to_string(note) + " is not a note and was dropped", place);
            note = 0;
        }
        cell.note = note;
        cell.instrument = instrument;
        cell.volume = volume;
        // Has to follow the three assignments above, because the mapping can clear cell.volume and
        // overwrite cell.note.
        xm_map_cell(cell, effect, param, place, warnings);
    }

    // Offsets within XmInstrumentSamples, where the volume and panning fields are interleaved.
    // Holding them in a table lets envelope() read both kinds.
    struct EnvelopeFields {
        size_t points, count, sustain, loop_start, loop_end, type;
    };
    static constexpr EnvelopeFields kVolumeEnvelope{
        offsetof(XmInstrumentSamples, volume_points), offsetof(XmInstrumentSamples, volume_count),
        offsetof(XmInstrumentSamples, volume_sustain), offsetof(XmInstrumentSamples, volume_loop_start),
        offsetof(XmInstrumentSamples, volume_loop_end), offsetof(XmInstrumentSamples, volume_type)};
    static constexpr EnvelopeFields kPanningEnvelope{
        offsetof(XmInstrumentSamples, panning_points), offsetof(XmInstrumentSamples, panning_count),
        offsetof(XmInstrumentSamples, panning_sustain), offsetof(XmInstrumentSamples, panning_loop_start),
        offsetof(XmInstrumentSamples, panning_loop_end), offsetof(XmInstrumentSamples, panning_type)};

    // Points are kept even when the envelope is off, and an envelope switched on with no points
    // counts as off.
    static void envelope(const RecordAt& r, const EnvelopeFields& f, SongEnvelope& env) {
        const uint8_t count = r.u8(f.count), type = r.u8(f.type);
        env.enabled = (type & kEnvelopeOn) && count > 0;
        env.sustain_enabled = type & kEnvelopeSustain;
        env.loop_enabled = type & kEnvelopeLoop;
        env.sustain = r.u8(f.sustain);
        env.loop_start = r.u8(f.loop_start);
        env.loop_end = r.u8(f.loop_end);
        for (uint8_t k = 0; k < std::min<uint8_t>(count, kMaxEnvelopePoints); ++k) {
            // Each point takes four bytes, tick then value, so point 2 has its tick at offset 8
            // and its value at 10. Values above 64 are lowered to 64.
            const uint16_t value = r.u16(f.points + 4 * k + 2);
            env.points.push_back({r.u16(f.points + 4 * k), uint8_t(std::min<uint16_t>(value, 64))});
        }
    }

    bool instruments(size_t pos) {
        // Sized once, before any sample is read, so that the pointers gathered in pending stay
        // good.
        uint32_t kept = std::min(instrument_count, kMaxInstruments);
        song.instruments.resize(kept);
        for (uint32_t n = 1; n <= instrument_count; ++n) {
            if (!in.has(pos, sizeof(XmInstrumentHeader))) {
                // Instruments cut off this way are tolerated: the entries already exist from the
                // resize and keep their defaults.
                warnings.note("the file ends before instrument " + std::to_string(n) + "; it and those after it are empty");
                return true;
            }
            // An instrument past the limit is still parsed, into this throwaway object, to carry
            // pos over it.
            SongInstrument scratch;
            SongInstrument& ins = n <= kept ? song.instruments[n - 1] : scratch;
            const size_t pending_before = pending.size();
            if (!instrument(pos, n, ins)) return false;
            // Must happen before scratch goes out of scope, as these entries point into its
            // samples; it also keeps them out of the total in frames().
            if (n > kept) pending.resize(pending_before);  // its samples go with it
        }
        return true;
    }

    // The kept samples' frames: their total checked against what an import
    // takes before any is allocated, then each decoded.
    bool frames() {
        // Summed in 64 bits, so many large claims cannot wrap round to a small total.
        uint64_t total = 0;
        for (const PendingFrames& p : pending) total += p.frames();
        if (total > kMaxSampleFrames)
            return fail("its samples claim " + std::to_string(total) + " frames, more than an import takes");
        for (const PendingFrames& p : pending) sample_frames(p);
        return true;
    }

    // Reads the fixed part, then the sample part if there is one, and leaves pos after the last
    // sample's data, where the next instrument starts.
    bool instrument(size_t& pos, uint32_t n, SongInstrument& ins) {
        const RecordAt h{in, pos};
        ins.name = h.text(offsetof(XmInstrumentHeader, name), sizeof XmInstrumentHeader::name);
        uint32_t sample_count = h.u16(offsetof(XmInstrumentHeader, sample_count));
        // Taken before pos moves: the second part follows the 29-byte first part directly,
        // whatever size the record states.
        const RecordAt r{in, pos + sizeof(XmInstrumentHeader)};
        // A stated size below 29 is raised to 29, so pos always moves past the fixed part.
        pos += std::max<size_t>(h.u32(offsetof(XmInstrumentHeader, size)), sizeof(XmInstrumentHeader));
        if (sample_count == 0) return true;
        uint32_t sample_header_size = r.u32(offsetof(XmInstrumentSamples, sample_header_size));
        // With a spacing of 0, every header would be read from the same place and the sample data
        // would be taken to start there too; 40 is the record's own size.
        if (sample_header_size == 0) sample_header_size = sizeof(XmSampleHeader);
        for (uint32_t note = 0; note < kNoteCount; ++note) {
            ins.sample_map[note] = r.u8(offsetof(XmInstrumentSamples, sample_map) + note);
        }
        envelope(r, kVolumeEnvelope, ins.volume_envelope);
        envelope(r, kPanningEnvelope, ins.panning_envelope);
        autovibrato(r, n, ins);
        // Needs envelope() to have run, since the choice depends on enabled.
        ins.fadeout = ins.volume_envelope.enabled ? r.u16(offsetof(XmInstrumentSamples, fadeout)) : kFadeoutCut;
        return samples(pos, n, sample_count, sample_header_size, ins);
    }

    void autovibrato(const RecordAt& r, uint32_t n, SongInstrument& ins) {
        // The mask keeps the table index in 0..3: type 1, square, gives 2, and so does type 5.
        ins.autovib_wave = kAutovibWave[r.u8(offsetof(XmInstrumentSamples, vibrato_type)) & 3];
        uint8_t sweep = r.u8(offsetof(XmInstrumentSamples, vibrato_sweep));
        if (sweep > kMaxAutovibSweep) {
            warnings.note_each("sweep", "instrument " + std::to_string(n) + " auto-vibrato sweep " +
                                            std::to_string(sweep) + " is shortened to 127 ticks",
                               "instruments");
            sweep = kMaxAutovibSweep;
        }
        ins.autovib_sweep = sweep;
        ins.autovib_depth = r.u8(offsetof(XmInstrumentSamples, vibrato_depth)) & 0x1F;
        ins.autovib_rate = r.u8(offsetof(XmInstrumentSamples, vibrato_rate));
    }

    // The sample headers, sample_header_size apart (they may overlap), then
    // the data of each in turn. A sample's frames will be sized by the data
    // the file holds for it, so headers that claim more cannot multiply memory.
    // Samples past the ones the note map can reach (its entries are bytes)
    // are passed over.
    bool samples(size_t& pos, uint32_t n, uint32_t count, uint32_t header_size, SongInstrument& ins) {
        // Sized for every sample, not just the kept ones, because the data of those passed over
        // still has to be stepped across.
        std::vector<SampleData> data(count);
        const uint32_t kept = std::min(count, kMaxSamplesReached);
        if (kept < count) {
            warnings.note_each("unreachable samples",
                               "instrument " + std::to_string(n) + " has " + std::to_string(count) +
                                   " samples; only the first " + std::to_string(kMaxSamplesReached) +
                                   ", which its note map can reach, are kept",
                               "instruments");
        }
        ins.samples.resize(kept);
        for (uint32_t s = 0; s < count; ++s) {
            // A missing header fails the import, whereas missing sample data in the loop below
            // only shortens the sample.
            if (!in.has(pos, sizeof(XmSampleHeader)))
                return fail(sample_name(n, s) + " runs past the end of the file");
            SongSample passed_over;
            SongSample& sample = s < kept ? ins.samples[s] : passed_over;
            data[s] = sample_header(RecordAt{in, pos}, sample);
            if (data[s].adpcm) {
                warnings.note_each("adpcm", sample_name(n, s) + " is ADPCM-packed, which is not supported; it is left silent",
                                   "samples");
                // No frames will be read for it, so there is nothing to loop over.
                sample.loop = LoopKind::none;
            }
            pos += header_size;
        }
        for (uint32_t s = 0; s < count; ++s) {
            uint32_t bytes = data[s].bytes;
            if (!in.has(pos, bytes)) {
                warnings.note_each("cut short", sample_name(n, s) + " is cut short by the end of the file", "samples");
                // With 1000 bytes in the file, 300 wanted at 900 become 100. Once pos is at or
                // past the end the result is 0, which also avoids an unsigned underflow.
                bytes = pos < in.length ? uint32_t(in.length - pos) : 0;
            }
            // ADPCM and passed-over samples are not queued, but pos still moves over their data
            // below.
            if (s < kept && !data[s].adpcm) pending.push_back({&ins.samples[s], ByteReader{in.data + pos, bytes}, data[s]});
            pos += bytes;
        }
        return true;
    }

    // Reads one sample header into sample, all but the frames.
    SampleData sample_header(const RecordAt& h, SongSample& sample) const {
        SampleData data;
        data.bytes = h.u32(offsetof(XmSampleHeader, length));
        uint32_t loop_start = h.u32(offsetof(XmSampleHeader, loop_start));
        uint32_t loop_length = h.u32(offsetof(XmSampleHeader, loop_length));
        sample.volume = std::min<uint8_t>(h.u8(offsetof(XmSampleHeader, volume)), 64);
        int8_t finetune = int8_t(h.u8(offsetof(XmSampleHeader, finetune)));
        uint8_t type = h.u8(offsetof(XmSampleHeader, type));
        sample.panning = h.u8(offsetof(XmSampleHeader, panning));
        int8_t relative_note = int8_t(h.u8(offsetof(XmSampleHeader, relative_note)));
        sample.name = h.text(offsetof(XmSampleHeader, name), sizeof XmSampleHeader::name);
        // 256 units to the semitone, and 128 finetune steps to the same distance, hence the factor
        // 2: relative note 12 with finetune -16 gives 3072 - 32 = 3040.
        sample.relative_pitch = int16_t(relative_note * 256 + finetune * 2);
        sample.sixteen_bit = type & kSample16Bit;
        data.frame_bytes = (sample.sixteen_bit ? 2 : 1) * (type & kSampleStereo ? 2 : 1);
        // The file gives loop points in bytes over both stereo halves, so dividing by the full
        // frame size yields frames of the left half: 400 becomes 100 in 16-bit stereo.
        sample.loop_start = loop_start / data.frame_bytes;
        sample.loop_length = loop_length / data.frame_bytes;
        // Values 2 and 3 both become ping-pong loops.
        uint8_t loop = type & kSampleLoopMask;
        sample.loop = loop == kSampleForward ? LoopKind::forward
                      : loop >= kSamplePingPong ? LoopKind::pingpong
                                                : LoopKind::none;
        if (sample.loop_length == 0) sample.loop = LoopKind::none;
        // Stereo samples (a later tracker's extension) keep their left half.
        data.header_frames = uint32_t(std::min<size_t>(data.bytes, in.length) / data.frame_bytes);
        data.adpcm = h.u8(offsetof(XmSampleHeader, packing)) == kSampleAdpcm;
        // Here the length counts frames at two to a byte, rounded up: 1001 gives 501 + 16 = 517
        // bytes.
        if (data.adpcm) data.bytes = (data.bytes + 1) / 2 + 16;  // 16-byte table, 4 bits a frame
        return data;
    }

    // Delta-decodes the frames; a stereo sample's data holds its left half first.
    static void sample_frames(const PendingFrames& p) {
        // Each stored value is the difference from the previous frame, starting from 0, so frames
        // must be decoded in order from the first.
        SongSample& sample = *p.sample;
        const ByteReader& bytes = p.bytes;
        const size_t frames = p.frames();
        sample.frames.resize(frames);
        int16_t old = 0;
        for (size_t i = 0; i < frames; ++i) {
            if (sample.sixteen_bit) {
                old = int16_t(old + int16_t(bytes.u16le(2 * i)));
            } else {
                // The cast wraps the sum at 8 bits, as delta coding needs: 100 + 100 becomes -56.
                // The result stays in -128..127 and is not scaled up, which the sample layout
                // counts on when it stores the low byte.
                old = int8_t(old + int8_t(bytes.u8(i)));
            }
            sample.frames[i] = old;
        }
    }
};

}  // namespace

// The length is tested first so that memcmp never reads past a short buffer.
bool xm_detect(const uint8_t* data, size_t length) {
    return length >= kMagicLength && std::memcmp(data, kMagic, kMagicLength) == 0;
}

namespace {

// Volume bytes 0x51..0x5F do nothing in FT2; MXM would read them as volume 64.
void xm_map_volume(SongCell& cell, const WarningPlace& place, ImportWarnings& warnings) {
    // Only the gap between the set-volume and slide-down ranges draws a warning; a byte below the
    // first set-volume value is cleared silently.
    if (cell.volume > kVolSetLast && cell.volume < kVolSlideDown) {
        warnings.add("volume-column byte 0x5" + hex_digit(cell.volume) + " has no counterpart and was dropped", place);
        cell.volume = 0;
    } else if (cell.volume < kVolSetFirst) {
        cell.volume = 0;
    }
}

// The effects MXM plays as FT2 does, number and parameter unchanged.
bool xm_effect_as_is(uint8_t effect) {
    // Listed effects go through without a look at their parameter. Those needing a check or a
    // change must stay out of this list, since xm_map_cell tests it before its own switch.
    switch (effect) {
        case kFxArpeggio: case kFxPortaUp: case kFxPortaDown: case kFxTonePorta: case kFxVibrato:
        case kFxTonePortaVolSlide: case kFxVibratoVolSlide: case kFxTremolo: case kFxSetPanning:
        case kFxSampleOffset: case kFxVolumeSlide: case kFxPositionJump: case kFxSetVolume:
        case kFxPatternBreak: case kFxGlobalVolume: case kFxGlobalVolumeSlide: case kFxEnvelopePosition:
        case kFxPanningSlide: case kFxMultiRetrigger: case kFxTremor:
            return true;
        default:
            return false;
    }
}

// Adds the warning about the random waveform, then leaves the command itself to the mapping in
// map_extended.
void xm_map_extended(EffectMapping& m) {
    // Only the low two bits of y are tested, so E47 is caught as well as E43.
    if ((m.x == kExVibratoWave || m.x == kExTremoloWave) && (m.y & 3) == 3)
        m.warn("effect E" + hex_digit(m.x) + "3 (random waveform) has no counterpart and plays the inverse ramp");
    map_extended(m, "effect EFx");
}

}  // namespace

// Cleans the volume column, then either keeps the effect, converts it, or drops it with a message
// naming it.
void xm_map_cell(SongCell& cell, uint8_t effect, uint8_t param, const WarningPlace& place, ImportWarnings& warnings) {
    xm_map_volume(cell, place, warnings);
    EffectMapping m = effect_mapping(cell, param, place, warnings);
    if (xm_effect_as_is(effect)) return m.keep(effect, param);
    switch (effect) {
        case kFxSpeedTempo:
            return map_speed_tempo(m, param);
        case kFxKeyOff:
            // K00 acts on the row's first tick as a key-off note would; MXM's
            // key-off command never acts at tick 0.
            if (param == 0) {
                // Replaces any note the cell had.
                cell.note = kNoteKeyOff;
                return;
            }
            return m.keep(effect, param);
        case kFxExtraFinePorta:
            // Of the X commands only X1y and X2y are kept.
            if (m.x == 1 || m.x == 2) return m.keep(effect, param);
            return m.drop("effect X" + hex_digit(m.x) + "y");
        case kFxExtended:
            return xm_map_extended(m);
        default:
            if (effect == 0 && param == 0) return;
            return m.drop("effect " + effect_symbol(effect) + "xx");
    }
}

// Returns false with fault set on failure, and song may then be partly filled. The stages are
// joined by && because each relies on the one before it: pos leads from header to patterns to
// instruments, and frames() works through the list that instruments() built.
bool xm_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault) {
    if (!xm_detect(data, length)) {
        fault = "it is not an XM file";
        return false;
    }
    Reader reader{ByteReader{data, length}, song, warnings, fault};
    size_t pos = 0;
    return reader.header(pos) && reader.patterns(pos) && reader.instruments(pos) && reader.frames();
}

}  // namespace formats
