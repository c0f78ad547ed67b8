// MXM writer. Layout: the header, then the instrument records (each with
// its sample headers), the patterns, and the sample data block.
#include "formats/mxm_writer.h"

#include <cstring>

#include "formats/envelope_segments.h"
#include "formats/sample_layout.h"
#include "player/mxm_format.h"

namespace formats {
namespace {

constexpr uint8_t kNoSample = 0xFF;     // a sample-map index past every sample: the note plays nothing

// Copies the object's bytes as they lie in memory, so T must be a plain struct whose field order,
// padding and byte order already match the file.
template <typename T>
void append(std::vector<uint8_t>& out, const T& record) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof record);
}

// The record holds the volume and panning envelopes as separate fields, hence the references. The
// whole point array is copied, entries past count included, so points must have room for all of
// e.points.
void put_envelope(const MxmEnvelope& e, uint8_t& count, uint8_t& sustain, uint8_t& loop_start, uint8_t& loop_end,
                  EnvelopePoint* points) {
    count = e.count;
    sustain = e.sustain;
    loop_start = e.loop_start;
    loop_end = e.loop_end;
    std::memcpy(points, e.points, sizeof e.points);
}

// places must point at the entry of this instrument's first sample and run on for all its samples,
// since it is indexed by the sample's number within the instrument.
std::vector<uint8_t> instrument_record(const SongInstrument& ins, uint32_t number, const SamplePlace* places,
                                       std::vector<std::string>& notes) {
    InstrumentRecord r{};
    uint32_t count = uint32_t(ins.samples.size());
    // With at most 255 samples the highest index is 254, so kNoSample never names a real one.
    if (count > kNoSample) count = kNoSample;
    r.sample_count = count;
    for (uint32_t n = 0; n < kNoteCount; ++n) {
        uint8_t s = ins.sample_map[n];
        // The range test comes first because places[s] exists only for the instrument's own
        // samples. With 2 samples, a map entry of 2 becomes kNoSample, as does an entry whose
        // sample has no place.
        r.sample_map[n] = s < count && places[s].present ? s : kNoSample;
    }
    r.fadeout = ins.fadeout;
    r.autovib_wave = ins.autovib_wave & 3;
    r.autovib_sweep = ins.autovib_sweep;
    r.autovib_depth = ins.autovib_depth;
    r.autovib_rate = ins.autovib_rate;
    std::string name = "instrument " + std::to_string(number);
    put_envelope(envelope_segments(ins.volume_envelope, kNeutralVolume, kMaxVolumeSegmentTicks, name + " volume envelope", notes),
                 r.vol_env_count, r.vol_env_sustain, r.vol_env_loop_start, r.vol_env_loop_end, r.vol_env_points);
    put_envelope(
        envelope_segments(ins.panning_envelope, kNeutralPanning, kMaxPanningSegmentTicks, name + " panning envelope", notes),
        r.pan_env_count, r.pan_env_sustain, r.pan_env_loop_start, r.pan_env_loop_end, r.pan_env_points);
    std::vector<uint8_t> out;
    append(out, r);
    // Samples that are not present get a header too; leaving one out would shift the later headers
    // away from the indexes in sample_map.
    for (uint32_t s = 0; s < count; ++s) {
        const SongSample& sample = ins.samples[s];
        const SamplePlace& place = places[s];
        SampleHeader h{};
        put_u24(h.start, place.start);
        put_u24(h.loop_start, place.loop_start);
        put_u24(h.end, place.end);
        h.voice_mode = place.voice_mode;
        h.default_volume = sample.volume > 64 ? 64 : sample.volume;
        h.default_panning = sample.panning;
        h.relative_pitch = sample.relative_pitch;
        append(out, h);
    }
    return out;
}

}  // namespace

// Stores the row count, then for each row one entry per non-empty cell and a closing kRowEnd. An
// entry is a flag byte with the channel in its low bits, followed by just the fields flagged. On
// channel 2, note 49 with instrument 1 and nothing else gives three bytes: 2 | kEntryNote, 49, 1.
std::vector<uint8_t> pack_pattern(const SongPattern& pattern, uint32_t channels) {
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &pattern.rows, 4);
    for (uint32_t row = 0; row < pattern.rows; ++row) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            size_t index = size_t(row) * channels + ch;
            // A cell list shorter than rows * channels counts as empty cells from there on; the
            // rows still get their end marks.
            if (index >= pattern.cells.size()) break;
            const SongCell& c = pattern.cells[index];
            uint8_t flags = uint8_t(ch);
            // Note and instrument share one flag, so an instrument given alone is stored with note
            // 0.
            if (c.note || c.instrument) flags |= kEntryNote;
            if (c.volume) flags |= kEntryVolume;
            // Effect 0 with a parameter is an arpeggio and must be kept; only 0 with parameter 0
            // means no effect.
            if (c.effect || c.param) flags |= kEntryEffect;
            if ((flags & ~kEntryChannelMask) == 0) continue;
            out.push_back(flags);
            if (flags & kEntryNote) {
                out.push_back(c.note);
                out.push_back(c.instrument);
            }
            if (flags & kEntryVolume) out.push_back(c.volume);
            if (flags & kEntryEffect) {
                out.push_back(c.effect);
                out.push_back(c.param);
            }
        }
        out.push_back(kRowEnd);
    }
    return out;
}

namespace {

// Why MXM cannot number the song's parts (empty when it can).
std::string limits_fault(const Song& song) {
    // These limits must hold before module_header and mxm_write fill the header's fixed-size order
    // and offset tables, which they do without further checks.
    if (song.channel_count < 1 || song.channel_count > kMaxChannels)
        return "the song has " + std::to_string(song.channel_count) + " channels; MXM plays 1 to 32";
    if (song.orders.empty() || song.orders.size() > kMaxOrders)
        return "the song has " + std::to_string(song.orders.size()) + " orders; MXM takes 1 to 256";
    if (song.patterns.size() > kMaxPatterns || song.instruments.size() > kMaxInstruments)
        return "the song has more patterns or instruments than MXM numbers";
    return {};
}

// Every sample of the song in order, laid out for the card.
SampleLayout layout_song_samples(const Song& song, std::vector<std::string>& notes) {
    // all and labels run in parallel, and their order, instrument by instrument, is the one
    // mxm_write relies on to find each instrument's places.
    std::vector<const SongSample*> all;
    std::vector<std::string> labels;
    for (size_t n = 0; n < song.instruments.size(); ++n) {
        const SongInstrument& ins = song.instruments[n];
        for (size_t s = 0; s < ins.samples.size(); ++s) {
            all.push_back(&ins.samples[s]);
            labels.push_back("instrument " + std::to_string(n + 1) + " sample " + std::to_string(s));
        }
    }
    return layout_samples(all, labels, notes);
}

// Fills what the song alone determines. The offsets and sample sizes stay zero until mxm_write
// knows them.
ModuleHeader module_header(const Song& song) {
    ModuleHeader h{};
    std::memcpy(h.magic, "MXM", 4);
    h.order_count = uint32_t(song.orders.size());
    h.restart_order = song.restart_order < h.order_count ? song.restart_order : 0;
    h.channel_count = song.channel_count;
    h.pattern_count = uint32_t(song.patterns.size());
    h.instrument_count = uint32_t(song.instruments.size());
    h.initial_speed = song.initial_speed;
    h.initial_bpm = song.initial_bpm ? song.initial_bpm : 125;
    // kFlagDelta is unconditional because append_sample_block always writes differences.
    h.flags = uint8_t((song.linear ? kFlagLinear : 0) | (song.keep_panning ? kFlagKeepPanning : 0) | kFlagDelta);
    h.min_pitch = song.min_pitch;
    h.max_pitch = song.max_pitch;
    std::memcpy(h.initial_panning, song.initial_panning.data(), sizeof h.initial_panning);
    std::memcpy(h.order_list, song.orders.data(), song.orders.size());
    return h;
}

// The sample block, each part delta-coded from the frame before.
void append_sample_block(const SampleLayout& layout, std::vector<uint8_t>& module) {
    // Differences wrap modulo 256: 250 followed by 4 is stored as 10. The running value is not
    // reset between samples, so decoding has to start at the front of the block.
    uint8_t previous8 = 0;
    for (uint8_t b : layout.bytes8) {
        module.push_back(uint8_t(b - previous8));
        previous8 = b;
    }
    // The 16-bit part starts again from 0, and each difference goes out low byte first.
    uint16_t previous16 = 0;
    for (uint16_t w : layout.words16) {
        uint16_t d = uint16_t(w - previous16);
        previous16 = w;
        module.push_back(uint8_t(d));
        module.push_back(uint8_t(d >> 8));
    }
}

}  // namespace

// Checks the limits, lays out the samples, then appends records, patterns and sample data behind a
// reserved header. On failure fault is set and module is left as it was.
bool mxm_write(const Song& song, std::vector<uint8_t>& module, std::vector<std::string>& notes, std::string& fault) {
    if (std::string why = limits_fault(song); !why.empty()) {
        fault = std::move(why);
        return false;
    }
    SampleLayout layout = layout_song_samples(song, notes);
    if (!layout.ok) {
        fault = layout.fault;
        return false;
    }
    ModuleHeader h = module_header(song);
    // Holding the header's place from the start makes each later module.size() an offset from the
    // beginning of the file.
    module.assign(sizeof h, 0);
    size_t sample_index = 0;
    for (size_t n = 0; n < song.instruments.size(); ++n) {
        h.instrument_offsets[n] = uint32_t(module.size());
        std::vector<uint8_t> record =
            instrument_record(song.instruments[n], uint32_t(n + 1), layout.places.data() + sample_index, notes);
        // Advances by the full sample count, not the capped one, because the layout covers every
        // sample. Instruments with 2, 0 and 3 samples start at places 0, 2 and 2.
        sample_index += song.instruments[n].samples.size();
        module.insert(module.end(), record.begin(), record.end());
    }
    for (size_t p = 0; p < song.patterns.size(); ++p) {
        h.pattern_offsets[p] = uint32_t(module.size());
        std::vector<uint8_t> packed = pack_pattern(song.patterns[p], song.channel_count);
        module.insert(module.end(), packed.begin(), packed.end());
    }
    // Has to be read before the sample block is appended.
    h.sample_data_offset = uint32_t(module.size());
    h.sample8_bytes = uint32_t(layout.bytes8.size());
    h.sample16_count = uint32_t(layout.words16.size());
    append_sample_block(layout, module);
    // The header goes in last, once its offsets and sizes are complete.
    std::memcpy(module.data(), &h, sizeof h);
    return true;
}

}  // namespace formats
