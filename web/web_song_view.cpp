// The song view's data: patterns decoded as the sequencer reads them (a
// cut-short pattern reads as row ends), samples by card address, and the
// voices read off the card.
#include "web/web_song_view.h"

#include <algorithm>
#include <cstring>

#include "machine/gus_ramp.h"
#include "machine/gus_voice.h"
#include "formats/effect_names.h"
#include "machine/pc_internal.h"
#include "player/mxm_effects.h"
#include "player/mxm_format.h"

namespace web {

namespace {

// A pattern's row count is 32 bits; no tracker writes more than this.
constexpr uint32_t kMaxPatternRows = 1024;

// Reads inside the module only; past its end every byte is 0 (a row end).
struct Bytes {
    const std::vector<uint8_t>& data;
    // Once this reaches the end of data it stays there, so repeated calls keep returning 0 and
    // never step further.
    size_t at = 0;
    uint8_t next() { return at < data.size() ? data[at++] : 0; }
};

// Copies with memcpy because offsets in a module need not be aligned. A field with fewer than four
// bytes left reads as 0, which the callers take as no rows or no samples.
uint32_t u32_at(const std::vector<uint8_t>& m, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= m.size()) std::memcpy(&v, m.data() + at, 4);
    return v;
}

// Tracker names are bytes in an old code page: printable ASCII stays,
// Latin-1 letters become their UTF-8, the rest a space; ends trimmed.
std::string printable(const std::string& raw) {
    std::string out;
    for (unsigned char c : raw) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (c >= 0xA0) {
            // Codes from 0xA0 up take two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
            // 0x29 = 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += ' ';
        }
    }
    const size_t first = out.find_first_not_of(' ');
    // A name of nothing but spaces must leave here, since substr throws when it starts at npos.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

ViewPattern decode_pattern(const std::vector<uint8_t>& m, uint32_t offset, uint32_t channels) {
    ViewPattern p;
    if (offset == 0 || offset >= m.size()) return p;
    p.rows = std::min(u32_at(m, offset), kMaxPatternRows);
    // Entries exist just for channels with something to say, so the zero fill is what makes the
    // others read as empty cells.
    p.cells.assign(size_t(p.rows) * channels * kCellBytes, 0);
    Bytes in{m, size_t(offset) + 4};
    for (uint32_t row = 0; row < p.rows; ++row) {
        // Each row is a run of entries closed by kRowEnd. The flags byte gives the channel and
        // which fields follow, so the reads below must keep this order: note and instrument,
        // volume, effect and parameter.
        for (uint8_t flags; (flags = in.next()) != kRowEnd;) {
            uint8_t cell[kCellBytes] = {};
            if (flags & kEntryNote) cell[0] = in.next(), cell[1] = in.next();
            if (flags & kEntryVolume) cell[2] = in.next();
            if (flags & kEntryEffect) cell[3] = in.next(), cell[4] = in.next();
            const uint32_t channel = flags & kEntryChannelMask;
            // An entry for a channel beyond the song's count has already been read in full, which
            // keeps the stream in step; it is just not stored.
            if (channel < channels) std::memcpy(&p.cells[(size_t(row) * channels + channel) * kCellBytes], cell, kCellBytes);
        }
    }
    return p;
}

// Takes the instrument number from 1, as cells hold it, while the name lists count from 0. The
// record's first four bytes are its sample count, and the sample headers follow the record back to
// back.
void add_samples(SongView& view, const std::vector<uint8_t>& m, uint32_t offset, uint32_t instrument,
                 const host::SongSource& names) {
    if (offset == 0 || offset + sizeof(InstrumentRecord) > m.size()) return;
    const uint32_t count = std::min<uint32_t>(u32_at(m, offset), kNoteCount);
    for (uint32_t s = 0; s < count; ++s) {
        const size_t at = offset + sizeof(InstrumentRecord) + s * sizeof(SampleHeader);
        // A header cut off by the module's end stops the list; samples added before it stay.
        if (at + sizeof(SampleHeader) > m.size()) return;
        SampleHeader h;
        std::memcpy(&h, m.data() + at, sizeof h);
        // The index s is the position in the instrument, so it stays right even when earlier
        // samples are skipped.
        ViewSample sample{(h.voice_mode & kVoiceMode16Bit) != 0, read_u24(h.start), read_u24(h.end), instrument, s, {}};
        // A sample without frames has no range a voice could play in.
        if (sample.end <= sample.start) continue;
        if (instrument - 1 < names.sample_names.size() && s < names.sample_names[instrument - 1].size()) {
            sample.name = printable(names.sample_names[instrument - 1][s]);
        }
        view.samples.push_back(std::move(sample));
    }
}

// The voice's next frames as the card makes them, on a copy.
void fill_scope(VoiceShot& shot, const pc::ZeroedBytes& dram) {
    pc::GusVoice v = shot.voice;
    for (int k = 0; k < kScopeFrames; ++k) {
        // The sample is taken before the voice and its volume ramp step, so scope[0] is the frame
        // at the voice's present position. Dividing by 256 brings 16-bit output to 8 bits: 12800
        // becomes 50.
        const int32_t out = pc::gus_apply_gain(pc::gus_voice_sample(v, dram.data()), v.volume12) / 256;
        shot.scope[k] = int8_t(std::clamp(out, -128, 127));
        pc::gus_voice_step(v);
        pc::gus_ramp_step(v);
    }
}

}  // namespace

SongView song_view_of(const std::vector<uint8_t>& module, const host::SongSource& names) {
    SongView view;
    ModuleHeader header;
    if (module.size() < sizeof header) return view;
    std::memcpy(&header, module.data(), sizeof header);
    view.title = printable(names.title);
    view.channels = std::min<uint32_t>(header.channel_count, kMaxChannels);
    view.orders.assign(header.order_list, header.order_list + std::min<uint32_t>(header.order_count, kMaxOrders));
    uint32_t last_pattern = 0;
    for (uint8_t p : view.orders) last_pattern = std::max<uint32_t>(last_pattern, p);
    // The number of patterns comes from the highest one in the order list: orders 0, 3, 1 decode
    // patterns 0 to 3, the unused 2 included, so that an order value indexes view.patterns
    // directly. With no orders, pattern 0 is still decoded.
    for (uint32_t p = 0; p <= last_pattern; ++p) {
        view.patterns.push_back(decode_pattern(module, header.pattern_offsets[p], view.channels));
    }
    const uint32_t instruments = std::min<uint32_t>(header.instrument_count, kMaxInstruments);
    for (uint32_t i = 1; i <= instruments; ++i) {
        // An instrument without a name gets an empty one, keeping instrument i at index i - 1.
        view.instrument_names.push_back(i - 1 < names.instrument_names.size() ? printable(names.instrument_names[i - 1]) : "");
        add_samples(view, module, header.instrument_offsets[i - 1], i, names);
    }
    // song_view_sample_at searches by this same pair, so the order must match its comparison:
    // 8-bit samples first, then by start address.
    std::stable_sort(view.samples.begin(), view.samples.end(), [](const ViewSample& a, const ViewSample& b) {
        return std::pair(a.sixteen_bit, a.start) < std::pair(b.sixteen_bit, b.start);
    });
    return view;
}

std::string song_view_note_name(uint8_t note) {
    static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0) return "...";
    if (note == kNoteKeyOff) return "===";
    if (note > kNoteCount) return "???";
    // Notes count from 1, twelve to an octave: 50 gives 49 % 12 = 1 and 49 / 12 = 4, so "C#4".
    return kNames[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

std::string song_view_cell_text(const uint8_t* cell) {
    auto hex2 = [](uint8_t v) { return formats::hex_digit(v >> 4) + formats::hex_digit(v); };
    const uint8_t effect = cell[3], param = cell[4];
    std::string fx = "...";
    // Extended effects are stored as one number each but print as E, their distance from
    // kFxExtendedBase and a single parameter digit: base + 9 with parameter 4 is "E94".
    if (effect >= kFxExtendedBase && effect < kFxCount) {
        fx = "E" + formats::hex_digit(effect - kFxExtendedBase) + formats::hex_digit(param);
    } else if (effect != 0 || param != 0) {
        fx = formats::effect_symbol(effect) + hex2(param);
    }
    return song_view_note_name(cell[0]) + " " + (cell[1] ? hex2(cell[1]) : "..") + " " + (cell[2] ? hex2(cell[2]) : "..") + " " + fx;
}

std::string song_view_pattern_text(const SongView& view, uint32_t p) {
    std::string text;
    if (p >= view.patterns.size()) return text;
    const ViewPattern& pattern = view.patterns[p];
    for (uint32_t row = 0; row < pattern.rows; ++row) {
        if (row) text += '\n';
        for (uint32_t c = 0; c < view.channels; ++c) {
            if (c) text += '|';
            text += song_view_cell_text(&pattern.cells[(size_t(row) * view.channels + c) * kCellBytes]);
        }
    }
    return text;
}

int song_view_sample_at(const SongView& view, bool sixteen_bit, uint32_t address) {
    const auto key = std::pair(sixteen_bit, address);
    // Finds the first sample starting beyond the address; the one before it is the sole candidate.
    // With 8-bit samples at 100-200 and 300-400, address 350 finds the second, while 250 lands on
    // the first, fails the end test and gives -1.
    auto after = std::upper_bound(view.samples.begin(), view.samples.end(), key,
                                  [](const auto& k, const ViewSample& s) { return k < std::pair(s.sixteen_bit, s.start); });
    if (after == view.samples.begin()) return -1;
    const auto& s = *(after - 1);
    // The width is tested again because a 16-bit address below every 16-bit sample lands on the
    // last 8-bit one. The end address itself counts as inside.
    return s.sixteen_bit == sixteen_bit && address <= s.end ? int(after - 1 - view.samples.begin()) : -1;
}

std::vector<VoiceShot> song_view_voices(const SongView& view, const pc::Pc& machine) {
    std::vector<VoiceShot> shots;
    const pc::GusCard* card = machine.slot.card;
    if (!card) return shots;
    for (uint32_t n = 0; n < card->active_voices && n < pc::kGusVoiceCount; ++n) {
        // As the card stands now: its voices may be mixed up to an earlier frame.
        const pc::GusVoice voice = pc::gus_voice_now(*card, n);
        // Frozen voices are left out, so a shot's place in the list is not its voice number;
        // shot.number carries that.
        if (pc::gus_voice_frozen(voice)) continue;
        VoiceShot& shot = shots.emplace_back();
        shot.number = uint8_t(n);
        shot.voice = voice;
        // Shifting out the fraction bits leaves the whole address that the sample ranges are
        // compared with.
        shot.sample = song_view_sample_at(view, (voice.control & pc::kGusVoice16Bit) != 0, voice.pos_frac9 >> pc::kGusFractionBits);
        fill_scope(shot, card->dram);
    }
    return shots;
}

}  // namespace web
