// XM reader. Layout of version 1.04: a 60-byte preamble, the song header,
// the patterns (each a header and packed rows), then the instruments, each
// followed by its sample headers and their delta-coded data.
#include "formats/xm_reader.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_reader.h"
#include "formats/effect_names.h"
#include "formats/tracker_effects.h"

namespace formats {
namespace {

constexpr char kMagic[] = "Extended Module: ";
constexpr size_t kMagicLength = 17;
constexpr size_t kHeaderSizeAt = 60;
constexpr uint16_t kVersion104 = 0x0104;
constexpr uint16_t kFlagLinearTable = 0x0001;

constexpr uint8_t kPackedFollows = 0x80;  // a packed cell: the low bits say which fields follow
constexpr uint8_t kPackedNote = 0x01, kPackedInstrument = 0x02, kPackedVolume = 0x04, kPackedEffect = 0x08,
                  kPackedParam = 0x10;

constexpr uint8_t kEnvelopeOn = 0x01, kEnvelopeSustain = 0x02, kEnvelopeLoop = 0x04;
constexpr uint8_t kSampleLoopMask = 0x03, kSampleForward = 1, kSamplePingPong = 2;
constexpr uint8_t kSample16Bit = 0x10, kSampleStereo = 0x20;
constexpr uint8_t kSampleAdpcm = 0xAD;
constexpr size_t kSampleHeaderBytes = 40;
constexpr size_t kInstrumentFixedBytes = 29;  // size, name, type, sample count
constexpr uint16_t kFadeoutCut = 0xFFFF;      // key off without a volume envelope cuts the note

// Linear mode: FT2's periods 1..31999 in 1/64 semitone, as MXM pitch
// (4 x period - 18432), kept to the 16 bits pitch_to_frequency reads.
constexpr int32_t kLinearMinPitch = 4 * 1 - 18432;
constexpr int32_t kLinearMaxPitch = 32767;
// Period mode: MXM periods are 4 x FT2's; 107 keeps the frequency word of
// the highest period in range at 32 voices.
constexpr int32_t kPeriodMinPitch = 107;
constexpr int32_t kPeriodMaxPitch = 4 * 31999;

// FT2's auto-vibrato waveforms (sine, square, ramp down, ramp up) as MXM's
// (sine, ramp, square, inverse ramp), whose auto-vibrato subtracts.
constexpr uint8_t kAutovibWave[4] = {0, 2, 3, 1};

struct Reader {
    ByteReader in;
    Song& song;
    ImportWarnings& warnings;
    std::string& fault;
    uint32_t pattern_count = 0;
    uint32_t instrument_count = 0;

    bool fail(std::string text) {
        fault = std::move(text);
        return false;
    }

    bool header(size_t& pos) {
        if (!in.has(0, 80)) return fail("the file is too short for an XM header");
        uint16_t version = in.u16le(58);
        if (version < kVersion104)
            return fail("XM version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF) +
                        " is not supported (only 1.04)");
        song.title = in.text(17, 20);
        uint32_t header_size = in.u32le(kHeaderSizeAt);
        uint32_t order_count = in.u16le(64);
        song.restart_order = in.u16le(66);
        song.channel_count = in.u16le(68);
        pattern_count = in.u16le(70);
        instrument_count = in.u16le(72);
        song.linear = in.u16le(74) & kFlagLinearTable;
        uint16_t speed = in.u16le(76), bpm = in.u16le(78);
        if (song.channel_count == 0) return fail("the song has no channels");
        if (song.channel_count > kMaxChannels)
            return fail("the song has " + std::to_string(song.channel_count) + " channels; MXM plays at most 32");
        if (order_count == 0) return fail("the song's order list is empty");
        if (order_count > kMaxOrders) {
            warnings.note("the order list has " + std::to_string(order_count) + " entries; only the first 256 are kept");
            order_count = kMaxOrders;
        }
        if (pattern_count > kMaxPatterns)
            return fail("the song has " + std::to_string(pattern_count) + " patterns; MXM numbers at most 256");
        if (instrument_count > kMaxInstruments) {
            warnings.note("the song has " + std::to_string(instrument_count) +
                          " instruments; only the first 128 are kept");
        }
        for (uint32_t i = 0; i < order_count; ++i) song.orders.push_back(in.u8(80 + i));
        if (song.restart_order >= order_count) song.restart_order = 0;
        song.initial_speed = uint8_t(std::clamp<uint16_t>(speed, 1, 255));
        song.initial_bpm = uint8_t(std::clamp<uint16_t>(bpm, 1, 255));
        song.initial_panning.fill(128);
        song.keep_panning = false;
        song.min_pitch = song.linear ? kLinearMinPitch : kPeriodMinPitch;
        song.max_pitch = song.linear ? kLinearMaxPitch : kPeriodMaxPitch;
        pos = kHeaderSizeAt + size_t(header_size);
        return true;
    }

    bool patterns(size_t& pos) {
        uint32_t highest = pattern_count;
        for (uint8_t p : song.orders) highest = std::max<uint32_t>(highest, p + 1u);
        song.patterns.assign(highest, SongPattern{});
        for (uint32_t p = 0; p < highest; ++p) {
            song.patterns[p].cells.assign(size_t(64) * song.channel_count, SongCell{});
        }
        std::vector<int32_t> orders = first_orders(song.orders, highest);
        std::vector<ByteReader> packed_rows(highest, ByteReader{nullptr, 0});
        for (uint32_t p = 0; p < pattern_count; ++p) {
            if (!in.has(pos, 9)) return fail("pattern " + std::to_string(p) + " runs past the end of the file");
            uint32_t header_length = in.u32le(pos);
            uint32_t rows = in.u16le(pos + 5);
            uint32_t packed = in.u16le(pos + 7);
            if (rows == 0 || rows > 256) {
                warnings.note("pattern " + std::to_string(p) + " claims " + std::to_string(rows) +
                              " rows; read as 64");
                rows = 64;
            }
            size_t data = pos + header_length;
            if (!in.has(data, packed)) return fail("pattern " + std::to_string(p) + " runs past the end of the file");
            SongPattern& pattern = song.patterns[p];
            pattern.rows = rows;
            pattern.cells.assign(size_t(rows) * song.channel_count, SongCell{});
            packed_rows[p] = ByteReader{in.data + data, packed};
            pos = data + packed;
        }
        // Unpacked in playing order, so that warnings name the first place heard.
        for (uint32_t p : playing_sequence(song.orders, highest)) {
            if (packed_rows[p].data) unpack(song.patterns[p], packed_rows[p], WarningPlace{orders[p], p, 0, 0});
        }
        return true;
    }

    void unpack(SongPattern& pattern, ByteReader packed, WarningPlace place) {
        size_t at = 0;
        for (uint32_t row = 0; row < pattern.rows; ++row) {
            for (uint32_t ch = 0; ch < song.channel_count; ++ch) {
                if (at >= packed.length) return;
                uint8_t fields = 0x1F;
                uint8_t first = packed.u8(at);
                if (first & kPackedFollows) {
                    fields = first;
                    ++at;
                }
                uint8_t note = fields & kPackedNote ? packed.u8(at++) : 0;
                uint8_t instrument = fields & kPackedInstrument ? packed.u8(at++) : 0;
                uint8_t volume = fields & kPackedVolume ? packed.u8(at++) : 0;
                uint8_t effect = fields & kPackedEffect ? packed.u8(at++) : 0;
                uint8_t param = fields & kPackedParam ? packed.u8(at++) : 0;
                place.row = row;
                place.channel = ch;
                SongCell& cell = pattern.at(row, ch, song.channel_count);
                if (note > kNoteKeyOff) {
                    warnings.add("note value " + std::to_string(note) + " is not a note and was dropped", place);
                    note = 0;
                }
                cell.note = note;
                cell.instrument = instrument;
                cell.volume = volume;
                xm_map_cell(cell, effect, param, place, warnings);
            }
        }
    }

    static void envelope(ByteReader in, size_t points_at, uint8_t count, uint8_t sustain, uint8_t loop_start,
                         uint8_t loop_end, uint8_t type, SongEnvelope& env) {
        env.enabled = (type & kEnvelopeOn) && count > 0;
        env.sustain_enabled = type & kEnvelopeSustain;
        env.loop_enabled = type & kEnvelopeLoop;
        env.sustain = sustain;
        env.loop_start = loop_start;
        env.loop_end = loop_end;
        for (uint8_t k = 0; k < std::min<uint8_t>(count, 12); ++k) {
            env.points.push_back({in.u16le(points_at + 4 * k), uint8_t(std::min<uint16_t>(in.u16le(points_at + 4 * k + 2), 64))});
        }
    }

    bool instruments(size_t pos) {
        uint32_t kept = std::min(instrument_count, kMaxInstruments);
        song.instruments.resize(kept);
        for (uint32_t n = 1; n <= instrument_count; ++n) {
            if (!in.has(pos, kInstrumentFixedBytes)) {
                warnings.note("the file ends before instrument " + std::to_string(n) + "; it and those after it are empty");
                return true;
            }
            SongInstrument scratch;
            SongInstrument& ins = n <= kept ? song.instruments[n - 1] : scratch;
            if (!instrument(pos, n, ins)) return false;
        }
        return true;
    }

    bool instrument(size_t& pos, uint32_t n, SongInstrument& ins) {
        uint32_t size = in.u32le(pos);
        ins.name = in.text(pos + 4, 22);
        uint32_t sample_count = in.u16le(pos + 27);
        size_t base = pos;
        pos += std::max<uint32_t>(size, kInstrumentFixedBytes);
        if (sample_count == 0) return true;
        uint32_t sample_header_size = in.u32le(base + 29);
        if (sample_header_size == 0) sample_header_size = kSampleHeaderBytes;
        for (uint32_t note = 0; note < kNoteCount; ++note) ins.sample_map[note] = in.u8(base + 33 + note);
        envelope(in, base + 129, in.u8(base + 225), in.u8(base + 227), in.u8(base + 228), in.u8(base + 229),
                 in.u8(base + 233), ins.volume_envelope);
        envelope(in, base + 177, in.u8(base + 226), in.u8(base + 230), in.u8(base + 231), in.u8(base + 232),
                 in.u8(base + 234), ins.panning_envelope);
        ins.autovib_wave = kAutovibWave[in.u8(base + 235) & 3];
        uint8_t sweep = in.u8(base + 236);
        if (sweep > kMaxAutovibSweep) {
            warnings.note("instrument " + std::to_string(n) + " auto-vibrato sweep " + std::to_string(sweep) +
                          " is shortened to 127 ticks");
            sweep = kMaxAutovibSweep;
        }
        ins.autovib_sweep = sweep;
        ins.autovib_depth = in.u8(base + 237) & 0x1F;
        ins.autovib_rate = in.u8(base + 238);
        ins.fadeout = ins.volume_envelope.enabled ? in.u16le(base + 239) : kFadeoutCut;

        std::vector<uint32_t> byte_lengths(sample_count);
        std::vector<bool> packed(sample_count, false);
        ins.samples.resize(sample_count);
        for (uint32_t s = 0; s < sample_count; ++s) {
            if (!in.has(pos, kSampleHeaderBytes))
                return fail("instrument " + std::to_string(n) + " sample " + std::to_string(s) +
                            " runs past the end of the file");
            byte_lengths[s] = sample_header(pos, ins.samples[s]);
            if (in.u8(pos + 17) == kSampleAdpcm) {
                warnings.note("instrument " + std::to_string(n) + " sample " + std::to_string(s) +
                              " is ADPCM-packed, which is not supported; it is left silent");
                byte_lengths[s] = (byte_lengths[s] + 1) / 2 + 16;  // 16-byte table, 4 bits a frame
                ins.samples[s].frames.clear();
                ins.samples[s].loop = LoopKind::none;
                packed[s] = true;
            }
            pos += sample_header_size;
        }
        for (uint32_t s = 0; s < sample_count; ++s) {
            uint32_t bytes = byte_lengths[s];
            if (!in.has(pos, bytes)) {
                warnings.note("instrument " + std::to_string(n) + " sample " + std::to_string(s) +
                              " is cut short by the end of the file");
                bytes = pos < in.length ? uint32_t(in.length - pos) : 0;
            }
            if (!packed[s]) sample_data(ByteReader{in.data + pos, bytes}, ins.samples[s]);
            pos += bytes;
        }
        return true;
    }

    // Reads one sample header into sample; returns the data's length in bytes.
    uint32_t sample_header(size_t at, SongSample& sample) {
        uint32_t length = in.u32le(at);
        uint32_t loop_start = in.u32le(at + 4);
        uint32_t loop_length = in.u32le(at + 8);
        sample.volume = std::min<uint8_t>(in.u8(at + 12), 64);
        int8_t finetune = int8_t(in.u8(at + 13));
        uint8_t type = in.u8(at + 14);
        sample.panning = in.u8(at + 15);
        int8_t relative_note = int8_t(in.u8(at + 16));
        sample.name = in.text(at + 18, 22);
        sample.relative_pitch = int16_t(relative_note * 256 + finetune * 2);
        sample.sixteen_bit = type & kSample16Bit;
        uint32_t frame_bytes = (sample.sixteen_bit ? 2 : 1) * (type & kSampleStereo ? 2 : 1);
        sample.loop_start = loop_start / frame_bytes;
        sample.loop_length = loop_length / frame_bytes;
        uint8_t loop = type & kSampleLoopMask;
        sample.loop = loop == kSampleForward ? LoopKind::forward
                      : loop >= kSamplePingPong ? LoopKind::pingpong
                                                : LoopKind::none;
        if (sample.loop_length == 0) sample.loop = LoopKind::none;
        // Stereo samples (a later tracker's extension) keep their left half.
        // No sample holds more than the file: a header's length alone must
        // not decide an allocation (4 GB from four bytes otherwise).
        sample.frames.resize(std::min<size_t>(length, in.length) / frame_bytes);
        return length;
    }

    // Delta-decodes the frames; a stereo sample's data holds its left half first.
    static void sample_data(ByteReader data, SongSample& sample) {
        size_t frames = std::min(sample.frames.size(), data.length / (sample.sixteen_bit ? 2 : 1));
        int16_t old = 0;
        for (size_t i = 0; i < frames; ++i) {
            if (sample.sixteen_bit) {
                old = int16_t(old + int16_t(data.u16le(2 * i)));
            } else {
                old = int8_t(old + int8_t(data.u8(i)));
            }
            sample.frames[i] = old;
        }
        sample.frames.resize(frames);
    }
};

}  // namespace

namespace {

std::string extended_name(uint8_t x) {
    switch (x) {
        case kExFilter: return "effect E0x (filter)";
        case kExFinetune: return "effect E5x (set finetune)";
        case kExInvertLoop: return "effect EFx";
        default: return "effect E" + hex_digit(x) + "x";
    }
}

}  // namespace

bool xm_detect(const uint8_t* data, size_t length) {
    return length >= kMagicLength && std::memcmp(data, kMagic, kMagicLength) == 0;
}

void xm_map_cell(SongCell& cell, uint8_t effect, uint8_t param, const WarningPlace& place, ImportWarnings& warnings) {
    // Volume bytes 0x51..0x5F do nothing in FT2; MXM would read them as volume 64.
    if (cell.volume > kVolSetLast && cell.volume < kVolSlideDown) {
        warnings.add("volume-column byte 0x5" + hex_digit(cell.volume) + " has no counterpart and was dropped", place);
        cell.volume = 0;
    } else if (cell.volume < kVolSetFirst) {
        cell.volume = 0;
    }
    cell.effect = 0;
    cell.param = 0;
    uint8_t x = param >> 4, y = param & 0xF;
    auto keep = [&](uint8_t e, uint8_t p) {
        cell.effect = e;
        cell.param = p;
    };
    auto drop = [&](const std::string& what) { warnings.add(what + " has no counterpart and was dropped", place); };
    switch (effect) {
        case kFxArpeggio: case kFxPortaUp: case kFxPortaDown: case kFxTonePorta: case kFxVibrato:
        case kFxTonePortaVolSlide: case kFxVibratoVolSlide: case kFxTremolo: case kFxSetPanning:
        case kFxSampleOffset: case kFxVolumeSlide: case kFxPositionJump: case kFxSetVolume:
        case kFxPatternBreak: case kFxGlobalVolume: case kFxGlobalVolumeSlide: case kFxEnvelopePosition:
        case kFxPanningSlide: case kFxMultiRetrigger: case kFxTremor:
            keep(effect, param);
            return;
        case kFxSpeedTempo:
            if (param == 0) return drop("effect F00 (stop the song)");
            keep(effect, param);
            return;
        case kFxKeyOff:
            // K00 acts on the row's first tick as a key-off note would; MXM's
            // key-off command never acts at tick 0.
            if (param == 0) {
                cell.note = kNoteKeyOff;
                return;
            }
            keep(effect, param);
            return;
        case kFxExtraFinePorta:
            if (x == 1 || x == 2) return keep(effect, param);
            return drop("effect X" + hex_digit(x) + "y");
        case kFxExtended:
            if (x == kExFilter || x == kExFinetune || x == kExInvertLoop) return drop(extended_name(x));
            if ((x == kExVibratoWave || x == kExTremoloWave) && (y & 3) == 3)
                warnings.add("effect E" + hex_digit(x) + "3 (random waveform) has no counterpart and plays the inverse ramp",
                             place);
            if ((x == kExVibratoWave || x == kExTremoloWave) && (y & 4))
                warnings.add("effect E" + hex_digit(x) + "4..7 (waveform kept across notes) has no counterpart; the "
                             "waveform restarts at each note",
                             place);
            keep(uint8_t(kFxExtendedBase + x), y);
            return;
        default:
            if (effect == 0 && param == 0) return;
            return drop("effect " + effect_symbol(effect) + "xx");
    }
}

bool xm_read(const uint8_t* data, size_t length, Song& song, ImportWarnings& warnings, std::string& fault) {
    if (!xm_detect(data, length)) {
        fault = "it is not an XM file";
        return false;
    }
    Reader reader{ByteReader{data, length}, song, warnings, fault};
    size_t pos = 0;
    return reader.header(pos) && reader.patterns(pos) && reader.instruments(pos);
}

}  // namespace formats
